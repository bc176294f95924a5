// velk-tag behind main(): parses the command line, edits every file, returns the exit status.
#pragma once

namespace velk::tag {

int velk_tag_main(int argc, char** argv);

}  // namespace velk::tag
