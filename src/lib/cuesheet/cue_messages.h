// The parser's messages, one per rule; the encode driver prints them after the line number.
#pragma once

namespace velk::cuesheet_detail {

// Reported when start() gets no block, when end() cannot insert the lead-out track, and when an
// allocation fails anywhere else in the run.
inline constexpr const char* kMemoryError = "memory allocation error";
// No line reaches the parser in this case, so the line number beside it is that of the last line
// read whole.
inline constexpr const char* kReadError = "read error";
// The length is tested before the line is split into tokens, so an overlong line is refused even
// if its command would have been ignored.
inline constexpr const char* kLineTooLong = "line too long";

inline constexpr const char* kMultipleCatalogs = "found multiple CATALOG commands";
// A number that opens with a double quote and never closes it ends here too, because the tokenizer
// then yields no token.
inline constexpr const char* kCatalogMissing = "CATALOG is missing catalog number";
// Tested before the CD-DA form, so an overlong number gets this message on a CD as well.
inline constexpr const char* kCatalogTooLong = "CATALOG number is too long";
inline constexpr const char* kCdDaCatalog = "CD-DA CATALOG number must be 13 decimal digits";

// Tested before the place of the command, so a second FLAGS after an INDEX gets this message and
// not the next one.
inline constexpr const char* kMultipleFlags = "found multiple FLAGS commands";
inline constexpr const char* kFlagsPlace = "FLAGS command must come after TRACK but before INDEX";

inline constexpr const char* kMultipleIsrcs = "found multiple ISRC commands";
inline constexpr const char* kIsrcPlace = "ISRC command must come after TRACK but before INDEX";
inline constexpr const char* kIsrcMissing = "ISRC is missing ISRC number";
// Covers a wrong length as well as a wrong character, both judged after the hyphens are dropped.
inline constexpr const char* kIsrcInvalid = "invalid ISRC number";

// On a CD this also stands for a track with no INDEX at all; the choice between this message and
// the next depends only on the CD-DA setting.
inline constexpr const char* kPreviousTrackCdDa = "previous TRACK must specify at least one INDEX 01";
inline constexpr const char* kPreviousTrack = "previous TRACK must specify at least one INDEX";
inline constexpr const char* kTrackNumberMissing = "TRACK is missing track number";
inline constexpr const char* kTrackNumberInvalid = "TRACK has invalid track number";
inline constexpr const char* kTrackNumberZero = "TRACK number must be greater than 0";
inline constexpr const char* kCdDaTrackNumber = "CD-DA TRACK number must be between 1 and 99, inclusive";
inline constexpr const char* kTrackNumberTooLarge = "TRACK number must be between 1 and 255, inclusive";
inline constexpr const char* kCdDaTrackSequence = "CD-DA TRACK numbers must be sequential";
inline constexpr const char* kTrackTypeMissing = "TRACK is missing a track type after the track number";
// 254 tracks and the lead-out make 255 in all; end() relies on that spare place when it inserts
// the lead-out.
inline constexpr const char* kTooManyTracks = "too many TRACK commands, at most 254 fit beside the lead-out";

inline constexpr const char* kIndexBeforeTrack = "found INDEX before any TRACK";
inline constexpr const char* kIndexNumberMissing = "INDEX is missing index number";
inline constexpr const char* kIndexNumberInvalid = "INDEX has invalid index number";
inline constexpr const char* kIndexSequence = "INDEX numbers must be sequential";
inline constexpr const char* kFirstIndexNumber = "first INDEX number of a TRACK must be 0 or 1";
inline constexpr const char* kCdDaIndexNumber = "CD-DA INDEX number must be between 0 and 99, inclusive";
inline constexpr const char* kIndexOffsetMissing = "INDEX is missing an offset after the index number";
inline constexpr const char* kCdDaIndexOffsetForm = "illegal INDEX offset (not of the form MM:SS:FF)";
inline constexpr const char* kIndexOffsetInvalid = "illegal INDEX offset";
inline constexpr const char* kCdDaFirstIndexOffset = "first INDEX of first TRACK must have an offset of 00:00:00";
inline constexpr const char* kCdDaIndexOrder = "CD-DA INDEX offsets must increase in time";
inline constexpr const char* kTooManyIndices = "too many INDEX commands in one TRACK, at most 255 fit";

inline constexpr const char* kLeadInMissing = "VELK__lead-in is missing offset";
inline constexpr const char* kLeadInInvalid = "illegal VELK__lead-in offset";
// The test is for a remainder of zero, so 588 and 1764 pass just as 1176 does.
inline constexpr const char* kCdDaLeadIn = "illegal CD-DA VELK__lead-in offset, must be even multiple of 588 samples";
inline constexpr const char* kMultipleLeadOuts = "multiple VELK__lead-out commands";
inline constexpr const char* kLeadOutNumberMissing = "VELK__lead-out is missing track number";
// Also given for a well-formed number above 255, which would not fit the track's 8-bit field.
inline constexpr const char* kLeadOutNumberInvalid = "illegal VELK__lead-out track number";
inline constexpr const char* kLeadOutOffsetMissing = "VELK__lead-out is missing offset";
inline constexpr const char* kLeadOutOffsetInvalid = "illegal VELK__lead-out offset";
// The remark can only confirm the offset the parser was constructed with; it cannot change it.
inline constexpr const char* kLeadOutMismatch = "VELK__lead-out offset does not match end-of-stream offset";

// Only end() can tell this, so the line number beside it is that of the last line of the text.
inline constexpr const char* kNoTracks = "there must be at least one TRACK command";

}  // namespace velk::cuesheet_detail
