/*
 * Fills a table of prediction function pointers once per encoder, then picks the LPC residual
 * entry for each candidate from its bit widths.
 */
#include "encoder/prediction_slots.h"

#include "encoder/fixed.h"
#include "encoder/lpc.h"
#include "format/bit_math.h"

namespace velk {

void detect_cpu(CpuInfo& cpu) {
  cpu.type = 0;
  cpu.use_special_routines = false;
}

EncoderPredictionSlots make_encoder_prediction_slots(const CpuInfo& /*cpu*/, bool wide_by_block) {
  EncoderPredictionSlots slots;
  slots.autocorrelate = autocorrelate;
  // Both variants share one signature, so the width is settled here and callers needn't test it
  // again.
  slots.fixed_best_order = wide_by_block ? fixed_best_order_wide : fixed_best_order;
  slots.lpc_residual = lpc_residual;
  slots.lpc_residual_wide = lpc_residual_wide;
  slots.lpc_residual_narrow = lpc_residual;
  return slots;
}

LpcResidualWidth lpc_residual_width(unsigned sbps, unsigned precision, unsigned order) {
  // Must come first: 16-bit samples with 16-bit coefficients at order 2 give 16 + 16 + 1 = 33,
  // which needs 64-bit sums though both widths would pass as narrow.
  if (sbps + precision + ilog2(order) > 32) return LpcResidualWidth::WIDE;
  if (sbps > 16 || precision > 16) return LpcResidualWidth::PLAIN;
  return LpcResidualWidth::NARROW;
}

LpcResidualFn lpc_residual_slot(const EncoderPredictionSlots& slots, LpcResidualWidth width) {
  switch (width) {
    case LpcResidualWidth::WIDE:
      return slots.lpc_residual_wide;
    case LpcResidualWidth::PLAIN:
      return slots.lpc_residual;
    case LpcResidualWidth::NARROW:
      break;
  }
  return slots.lpc_residual_narrow;
}

}  // namespace velk
