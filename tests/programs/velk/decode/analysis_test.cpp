// Analysis output: the per-frame text, the residual statistics and their gnuplot files.
#include "decode/analysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velk::decode {
namespace {

namespace fs = std::filesystem;

// Hands hand-made frames to the analysis code and compares what it writes. The text goes to a
// stream in memory, which text_of() returns as a string, while the gnuplot scripts are real files
// read back from a temporary folder. The statistics are also tested directly: residuals are added
// to a histogram first, and stats_compute() then derives the mean and deviation. For plots, the
// frames have to come between begin() and end(), and the scripts are read after end().
std::string text_of(AnalysisOutput& analysis, const Frame& frame, unsigned number) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  analysis.frame(frame, number, out);
  // The buffer and its size are sure to be up to date only after a flush or close, so the stream
  // is closed before the string is built. The buffer then belongs to the caller, hence the free.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// A MID_SIDE frame of 8 samples: FIXED order 2 over four partitions (the third escaped), then
// a CONSTANT subframe.
struct SampleFrame {
  // The frame points at this member and at the residual vector, so a copied SampleFrame would
  // still refer to the original's data.
  RiceContents contents;
  std::vector<std::int32_t> residual = {0, 0, 1, -3, 2, 0};
  Frame frame;

  SampleFrame() {
    // Partition order 2 means 2^2 = 4 partitions, so there are four parameters. The escaped one
    // has its sample width of 5 in raw_bits at the same index.
    contents.parameters = {1, 0, kRiceEscapeParameter, 2};
    contents.raw_bits = {0, 0, 5, 0};
    contents.capacity_order = 2;
    frame.header.blocksize = 8;
    frame.header.sample_rate = 44100;
    frame.header.channels = 2;
    frame.header.channel_assignment = ChannelAssignment::MID_SIDE;
    frame.header.bits_per_sample = 16;
    Subframe& fixed = frame.subframes[0];
    fixed.type = SubframeType::FIXED;
    fixed.wasted_bits = 1;
    fixed.fixed.order = 2;
    fixed.fixed.warmup = {-5, 7, 0, 0};
    fixed.fixed.entropy_coding_method.partition_order = 2;
    fixed.fixed.entropy_coding_method.contents = &contents;
    // Six residuals, the block size of 8 less the two warmup samples.
    fixed.fixed.residual = residual;
    Subframe& constant = frame.subframes[1];
    constant.type = SubframeType::CONSTANT;
    constant.constant.value = -12;
  }
};

TEST(AnalysisText, FrameAndSubframeLines) {
  SampleFrame sample;
  AnalysisOutput analysis({});
  EXPECT_EQ(text_of(analysis, sample.frame, 3),
            "frame=3\tblocksize=8\tsample_rate=44100\tchannels=2\tchannel_assignment=MID_SIDE\n"
            "\tsubframe=0\twasted_bits=1\ttype=FIXED\torder=2\tpartition_order=2\n"
            "\t\twarmup[0]=-5\n"
            "\t\twarmup[1]=7\n"
            "\tsubframe=1\twasted_bits=0\ttype=CONSTANT\tvalue=-12\n");
}

TEST(AnalysisText, ResidualTextListsParametersThenResiduals) {
  SampleFrame sample;
  AnalysisOutput analysis({.residual_text = true, .residual_gnuplot = false});
  const std::string text = text_of(analysis, sample.frame, 0);
  EXPECT_NE(text.find("\t\twarmup[1]=7\n"
                      "\t\tparameter[0]=1\n"
                      "\t\tparameter[1]=0\n"
                      "\t\tparameter[2]=ESCAPE, raw_bits=5\n"
                      "\t\tparameter[3]=2\n"
                      "\t\tresidual[0]=0\n"
                      "\t\tresidual[1]=0\n"
                      "\t\tresidual[2]=1\n"
                      "\t\tresidual[3]=-3\n"
                      "\t\tresidual[4]=2\n"
                      "\t\tresidual[5]=0\n"
                      "\tsubframe=1"),
            std::string::npos)
      << text;
}

TEST(AnalysisText, LpcLineAndShortResidualsStayInBounds) {
  SampleFrame sample;
  Subframe& lpc = sample.frame.subframes[0];
  lpc.type = SubframeType::LPC;
  lpc.lpc.order = 3;
  lpc.lpc.qlp_coeff_precision = 12;
  lpc.lpc.quantization_level = -2;
  lpc.lpc.warmup[0] = 4;
  // Order 3 would mean 8 partitions where the contents hold 4, so the listing has to end at
  // parameter[3].
  lpc.lpc.entropy_coding_method.partition_order = 3;  // more partitions than parameters held
  lpc.lpc.entropy_coding_method.contents = &sample.contents;
  // Two residuals where 8 - 3 = 5 would be expected; the listing must follow the length of the
  // span.
  lpc.lpc.residual = std::span(sample.residual).first(2);  // fewer than blocksize - order
  AnalysisOutput analysis({.residual_text = true, .residual_gnuplot = false});
  const std::string text = text_of(analysis, sample.frame, 0);
  EXPECT_NE(text.find("\ttype=LPC\torder=3\tpartition_order=3\tqlp_coeff_precision=12\tquantization_level=-2\n"
                      "\t\twarmup[0]=4\n\t\twarmup[1]=0\n\t\twarmup[2]=0\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("parameter[4]"), std::string::npos);
  // The next subframe has to come right after residual[1], which shows that no further residual
  // was printed.
  EXPECT_NE(text.find("residual[1]=0\n\tsubframe=1"), std::string::npos) << text;
}

TEST(ResidualStats, HistogramInOrderOfFirstAppearance) {
  ResidualStats stats;
  for (const std::int32_t r : {0, 0, 1}) stats_add(stats, r, 1);
  stats_compute(stats);
  ASSERT_EQ(stats.entries.size(), 2u);
  EXPECT_EQ(stats.entries[0], (std::pair<std::int32_t, std::uint64_t>{0, 2}));
  EXPECT_EQ(stats.entries[1], (std::pair<std::int32_t, std::uint64_t>{1, 1}));
  // This is an index into the entries, not a residual value or a count.
  EXPECT_EQ(stats.peak_entry, 0);
  EXPECT_DOUBLE_EQ(stats.mean, 1.0 / 3.0);
  // The variance divides by the number of residuals: the mean square 1/3 less the squared mean 1/9
  // leaves 2/9.
  EXPECT_DOUBLE_EQ(stats.standard_deviation, std::sqrt(2.0 / 9.0));
}

TEST(ResidualStats, EarlierEntryKeepsThePeakOnATie) {
  ResidualStats stats;
  // Value 4 is entry 0 and 9 is entry 1. The second 9 takes the peak with a count of 2, and the
  // last 4 only draws level, so the peak stays at 1 until more is added.
  for (const std::int32_t r : {4, 9, 9, 4}) stats_add(stats, r, 1);
  EXPECT_EQ(stats.peak_entry, 1);
  stats_add(stats, 4, 2);
  EXPECT_EQ(stats.peak_entry, 0);
}

TEST(ResidualStats, NoResidualsAndRoundingGiveZeroNotNan) {
  ResidualStats empty;
  // With no residuals the mean would be 0 divided by 0, so the empty case needs its own answer.
  stats_compute(empty);
  EXPECT_EQ(empty.mean, 0.0);
  EXPECT_EQ(empty.variance, 0.0);
  EXPECT_EQ(empty.standard_deviation, 0.0);
  ResidualStats same;
  // The square of this value is above 2^53, more than a double holds exactly, so the variance can
  // come out slightly negative and its root would not be a number.
  for (int k = 0; k < 100; ++k) stats_add(same, 123456789, 1);  // the raw formula gives -2.56
  stats_compute(same);
  EXPECT_EQ(same.variance, 0.0);
  EXPECT_EQ(same.standard_deviation, 0.0);
}

// The plot files are written under relative names, so each test moves into a folder of its own.
// The process number in its name keeps runs at the same time apart.
class GnuplotFiles : public ::testing::Test {
 protected:
  fs::path old_ = fs::current_path();
  fs::path dir_ = fs::temp_directory_path() / ("velk_analysis_" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the folder before it is deleted, so the process is not left with a working directory
    // that no longer exists.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The eight '-' entries make gnuplot read its data from the script itself, one block per entry,
// each ended by a line "e".
constexpr const char* kPlotHead =
    "plot '-' title 'PDF', '-' title 'mean' with impulses, '-' title '1-stddev' with histeps, '-' title "
    "'2-stddev' with histeps, '-' title '3-stddev' with histeps, '-' title '4-stddev' with histeps, '-' title "
    "'5-stddev' with histeps, '-' title '6-stddev' with histeps\n";

// The script for a histogram text, mean, standard deviation and peak count.
std::string plot_text(const std::string& histogram, double mean, double deviation, double peak) {
  std::string text = std::string(kPlotHead) + histogram + "e\n";
  char line[512];
  std::snprintf(line, sizeof line, "%f %f\ne\n", mean, peak);
  text += line;
  const double heights[6] = {0.8, 0.7, 0.6, 0.5, 0.4, 0.3};
  for (int k = 1; k <= 6; ++k) {
    // Each deviation curve is two points of equal height, k deviations either side of the mean.
    std::snprintf(line, sizeof line, "%f %f\n%f %f\ne\n", mean - k * deviation, peak * heights[k - 1],
                  mean + k * deviation, peak * heights[k - 1]);
    text += line;
  }
  return text + "pause -1 'waiting...'\n";
}

TEST_F(GnuplotFiles, PerSubframeAndWholeFile) {
  SampleFrame sample;
  sample.residual = {0, 0, 1, 0, 0, 1};
  // Assigning to the vector may move its storage, so the span in the frame is set again.
  sample.frame.subframes[0].fixed.residual = sample.residual;
  AnalysisOutput analysis({.residual_text = false, .residual_gnuplot = true});
  analysis.begin();
  // The returned text is not needed here; the call is made for the plot files.
  text_of(analysis, sample.frame, 12);
  text_of(analysis, sample.frame, 13);
  analysis.end();

  const double sd = std::sqrt(2.0 / 9.0);
  EXPECT_EQ(read("f000012.s0.gp"), plot_text("0 4\n1 2\n", 1.0 / 3, sd, 4));
  // Compared with literal text too, since plot_text() formats its numbers itself: 10 characters of
  // histogram and "e" line, then the first 12 of the mean line.
  EXPECT_EQ(read("f000012.s0.gp").substr(std::string(kPlotHead).size(), 22), "0 4\n1 2\ne\n0.333333 4.0");
  // The CONSTANT subframe has no residuals: an empty histogram at 0.
  EXPECT_EQ(read("f000012.s1.gp"), plot_text("", 0, 0, 0));
  EXPECT_EQ(read("f000013.s0.gp"), plot_text("0 4\n1 2\n", 1.0 / 3, sd, 4));
  EXPECT_TRUE(fs::exists("f000013.s1.gp"));
  // The counts of both frames are added up, 4 + 4 and 2 + 2, so the mean and deviation stay the
  // same and only the peak doubles.
  EXPECT_EQ(read("all"), plot_text("0 8\n1 4\n", 1.0 / 3, sd, 8));
}

TEST_F(GnuplotFiles, UncreatableFileIsReported) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(stats_write_plot(ResidualStats{}, "no/such/folder/x.gp"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR opening no/such/folder/x.gp\n");
}

}  // namespace
}  // namespace velk::decode
