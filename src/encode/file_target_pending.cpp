// Until the file encoder is built, named outputs cannot be written.
#include "encode/encode_target.h"

namespace velk::encode {

std::unique_ptr<EncodeTarget> make_file_target(const std::string&) { return nullptr; }

}  // namespace velk::encode
