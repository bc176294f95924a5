// Editors of one file at once, and what an edit may write where: the lock a chain and a simple
// iterator hold (a second editor waits, and then reads the file the first one left, though a
// rewrite put a new file under the name; a lock held too long fails the read), the check that
// the file is still the one read, in place only within one page, and what a rewrite keeps or
// refuses: extended attributes, owner and mode, hard links, a name of 255 bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>

#include "chain_test_support.h"
#include "metadata_test_support.h"
#include "velk/metadata_chain.h"
#include "velk/metadata_simple_iterator.h"

namespace velk {
namespace {

using testing::Bytes;
using testing::ScratchFolder;
using ChainStatus = MetadataChainStatus;
using SimpleStatus = MetadataSimpleIteratorStatus;

// 8000 bytes of padding after the tags: the metadata spans three pages.
const std::string kPadded = "-T ARTIST=someone -P 8000";

ino_t inode_of(const std::string& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The tags of the chain's VORBIS_COMMENT block become `texts`.
bool set_tags(MetadataChain& chain, const std::vector<std::string>& texts) {
  MetadataIterator it;
  it.init(chain);
  while (it.get_block_type() != MetadataType::VORBIS_COMMENT) {
    if (!it.next()) return false;
  }
  auto tags = testing::comments_block(texts);
  return tags != nullptr && it.set_block(tags);
}

std::vector<std::string> tags_of(MetadataChain& chain) {
  MetadataIterator it;
  it.init(chain);
  do {
    if (it.get_block_type() == MetadataType::VORBIS_COMMENT) return testing::comment_texts(*it.get_block());
  } while (it.next());
  return {};
}

std::vector<std::string> tags_in(const std::string& file) {
  MetadataChain chain;
  if (!chain.read(file)) return {"(unreadable)"};
  return tags_of(chain);
}

// Runs `work` in a child process; its exit status, or -1 if it did not exit.
int in_child(const std::function<int()>& work, pid_t& child) {
  child = ::fork();
  if (child == 0) ::_exit(work());
  return child < 0 ? -1 : 0;
}

int exit_status(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void touch(const std::string& file) {
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class EditSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::make_velk_file(folder_, "a.velk", kPadded));
    original_ = testing::read_file(file_);
  }

  ScratchFolder folder_{"edit_safety"};
  std::string file_ = folder_ / "a.velk";
  Bytes original_;
};

TEST_F(EditSafety, ASecondEditorWaitsAndReadsTheFileTheFirstLeft) {
  for (const bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite);
    testing::write_file(file_, original_);
    // The second editor, in a child made before the first reads (so that it holds no copy of
    // the first one's lock), reads once the first holds the lock, and waits for its write.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = 0;
    ASSERT_EQ(in_child(
                  [&] {
                    char byte = 0;
                    if (::read(ready[0], &byte, 1) != 1) return 9;
                    MetadataChain second;
                    if (!second.read(file_)) return 10;
                    std::vector<std::string> tags = tags_of(second);
                    tags.push_back("SECOND=yes");
                    if (!set_tags(second, tags) || !second.write(true, false)) return 11;
                    return 0;
                  },
                  child),
              0);
    MetadataChain first;
    ASSERT_TRUE(first.read(file_));
    ASSERT_EQ(::write(ready[1], "r", 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A rewrite puts a new file under the name while the second editor waits on the old one.
    const std::string tag = "FIRST=" + std::string(rewrite ? 9000 : 10, 'f');
    ASSERT_TRUE(set_tags(first, {tag}));
    ASSERT_TRUE(first.write(true, false)) << MetadataChainStatusString[static_cast<unsigned>(first.status())];
    EXPECT_EQ(exit_status(child), 0);
    EXPECT_EQ(tags_in(file_), (std::vector<std::string>{tag, "SECOND=yes"}));
    EXPECT_EQ(testing::audio_part(testing::read_file(file_)), testing::audio_part(original_));
    EXPECT_TRUE(testing::velk_test_passes(file_));
  }
}

TEST_F(EditSafety, ALockHeldBeyondTheWaitFailsTheRead) {
  MetadataChain holder;
  ASSERT_TRUE(holder.read(file_));
  pid_t child = 0;
  ASSERT_EQ(in_child(
                [&] {
                  // A reader that edits nothing takes no lock.
                  MetadataSimpleIterator reader;
                  if (!reader.init(file_, true, false)) return 10;
                  const auto start = std::chrono::steady_clock::now();
                  MetadataChain chain;
                  if (chain.read(file_) || chain.status() != ChainStatus::FILE_LOCKED) return 11;
                  if (std::chrono::steady_clock::now() - start < std::chrono::seconds(kEditLockWaitSeconds)) return 12;
                  return 0;
                },
                child),
            0);
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(testing::read_file(file_), original_);
}

TEST_F(EditSafety, AFileChangedSinceItWasReadIsNotWritten) {
  // By a program that takes no lock: its times, and a new file under its name.
  MetadataChain chain;
  ASSERT_TRUE(chain.read(file_));
  ASSERT_TRUE(set_tags(chain, {"ARTIST=other"}));
  touch(file_);
  EXPECT_FALSE(chain.write(true, false));
  EXPECT_EQ(chain.status(), ChainStatus::FILE_CHANGED);
  EXPECT_EQ(testing::read_file(file_), original_);

  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(file_, false, false));
  ASSERT_TRUE(it.next());
  auto block = it.get_block();
  ASSERT_NE(block, nullptr);
  testing::write_file(folder_ / "new.velk", original_);
  ASSERT_EQ(std::rename((folder_ / "new.velk").c_str(), file_.c_str()), 0);
  EXPECT_FALSE(it.set_block(*block, true));
  EXPECT_EQ(it.status(), SimpleStatus::FILE_CHANGED);
  EXPECT_EQ(testing::read_file(file_), original_);

  // After a write a chain lets the lock go; a second write takes it again and checks again.
  MetadataChain twice;
  ASSERT_TRUE(twice.read(file_));
  ASSERT_TRUE(set_tags(twice, {"ARTIST=once"}));
  ASSERT_TRUE(twice.write(true, false));
  const Bytes once = testing::read_file(file_);
  touch(file_);
  ASSERT_TRUE(set_tags(twice, {"ARTIST=twice"}));
  EXPECT_FALSE(twice.write(true, false));
  EXPECT_EQ(twice.status(), ChainStatus::FILE_CHANGED);
  EXPECT_EQ(testing::read_file(file_), once);
}

TEST_F(EditSafety, InPlaceOnlyWhenTheChangeLiesWithinOnePage) {
  const ino_t inode = inode_of(file_);
  struct Edit {
    const char* what;
    std::size_t length;
    bool in_place;
  };
  // Tags that take a few bytes of the padding change the first page only; 5000 bytes of tags
  // change three.
  for (const Edit& edit : {Edit{"within a page", 20, true}, Edit{"over pages", 5000, false}}) {
    SCOPED_TRACE(edit.what);
    testing::write_file(file_, original_);
    MetadataChain chain;
    ASSERT_TRUE(chain.read(file_));
    ASSERT_TRUE(set_tags(chain, {"ARTIST=" + std::string(edit.length, 'x')}));
    ASSERT_FALSE(chain.needs_full_rewrite(true));
    ASSERT_TRUE(chain.write(true, false));
    const Bytes after = testing::read_file(file_);
    EXPECT_EQ(inode_of(file_) == inode, edit.in_place);
    EXPECT_EQ(after.size(), original_.size());  // the padding took the change either way
    EXPECT_EQ(testing::audio_part(after), testing::audio_part(original_));
    EXPECT_EQ(tags_in(file_), (std::vector<std::string>{"ARTIST=" + std::string(edit.length, 'x')}));
  }
  // The simple iterator: a block that grows into the padding after it.
  for (const Edit& edit : {Edit{"iterator, within a page", 20, true}, Edit{"iterator, over pages", 5000, false}}) {
    SCOPED_TRACE(edit.what);
    testing::write_file(file_, original_);
    const ino_t before = inode_of(file_);
    {
      MetadataSimpleIterator it;  // holds the lock while it lives
      ASSERT_TRUE(it.init(file_, false, false));
      while (it.get_block_type() != MetadataType::VORBIS_COMMENT) ASSERT_TRUE(it.next());
      auto tags = testing::comments_block({"ARTIST=" + std::string(edit.length, 'x')});
      ASSERT_TRUE(it.set_block(*tags, true));
      EXPECT_EQ(it.get_block_type(), MetadataType::VORBIS_COMMENT);
    }
    EXPECT_EQ(inode_of(file_) == before, edit.in_place);
    EXPECT_EQ(testing::read_file(file_).size(), original_.size());
    EXPECT_EQ(tags_in(file_).size(), 1u);
  }
  EXPECT_TRUE(testing::velk_test_passes(file_));
}

TEST_F(EditSafety, AFileWithTwoNamesIsEditedInPlaceOrNotAtAll) {
  const std::string other = folder_ / "other.velk";
  ASSERT_EQ(::link(file_.c_str(), other.c_str()), 0);
  MetadataChain chain;
  ASSERT_TRUE(chain.read(file_));
  ASSERT_TRUE(set_tags(chain, {"ARTIST=linked"}));
  ASSERT_TRUE(chain.write(true, false));
  EXPECT_EQ(tags_in(other), (std::vector<std::string>{"ARTIST=linked"}));
  const Bytes linked = testing::read_file(file_);

  ASSERT_TRUE(chain.read(file_));
  ASSERT_TRUE(set_tags(chain, {"ARTIST=" + std::string(9000, 'y')}));
  EXPECT_FALSE(chain.write(true, false));
  EXPECT_EQ(chain.status(), ChainStatus::MULTIPLE_LINKS);
  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(other, false, false));
  ASSERT_TRUE(it.next());
  EXPECT_FALSE(it.delete_block(false));
  EXPECT_EQ(it.status(), SimpleStatus::MULTIPLE_LINKS);
  EXPECT_EQ(testing::read_file(file_), linked);
  EXPECT_EQ(inode_of(file_), inode_of(other));
}

TEST_F(EditSafety, ARewriteKeepsAttributesOwnerAndMode) {
  const char value[] = "the field recorder";
  ASSERT_EQ(::setxattr(file_.c_str(), "user.origin", value, sizeof value - 1, 0), 0) << "no user attributes here";
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  // Only root can give a file away; anyone else's file stays theirs just the same.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(file_.c_str(), 1234, 5678), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  const auto expect_kept = [&] {
    struct stat after {};
    ASSERT_EQ(::stat(file_.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    std::array<char, 64> got{};
    const ssize_t size = ::getxattr(file_.c_str(), "user.origin", got.data(), got.size());
    EXPECT_EQ(std::string(got.data(), size > 0 ? static_cast<std::size_t>(size) : 0), value);
    before = after;
  };
  MetadataChain chain;
  ASSERT_TRUE(chain.read(file_));
  ASSERT_TRUE(set_tags(chain, {"ARTIST=" + std::string(9000, 'z')}));
  ASSERT_TRUE(chain.write(true, false)) << MetadataChainStatusString[static_cast<unsigned>(chain.status())];
  expect_kept();
  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(file_, false, false));
  ASSERT_TRUE(it.next());
  ASSERT_TRUE(it.delete_block(false));
  expect_kept();
  EXPECT_TRUE(testing::velk_test_passes(file_));
}

TEST_F(EditSafety, ANameOf255BytesCanBeRewritten) {
  const std::string name = folder_ / (std::string(250, 'n') + ".velk");
  testing::write_file(name, original_);
  MetadataChain chain;
  ASSERT_TRUE(chain.read(name));
  ASSERT_TRUE(set_tags(chain, {"ARTIST=" + std::string(9000, 'l')}));
  ASSERT_TRUE(chain.write(true, false)) << MetadataChainStatusString[static_cast<unsigned>(chain.status())];
  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(name, false, false));
  ASSERT_TRUE(it.next());
  ASSERT_TRUE(it.delete_block(false)) << MetadataSimpleIteratorStatusString[static_cast<unsigned>(it.status())];
  EXPECT_TRUE(testing::velk_test_passes(name));
  EXPECT_EQ(folder_.names().size(), 3u);  // a.velk, its wave file and the long one
}

}  // namespace
}  // namespace velk
