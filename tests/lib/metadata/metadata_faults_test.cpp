// Edits that cannot be made: a read-only file, a folder where the temporary file cannot be
// created, a rename that fails, a full device, a file cut short or replaced since it was read;
// and leftovers of killed edits, which are never in the way. Each failure reports its status
// and leaves the file byte for byte as it was, with no temporary file left behind.
//
// Permission bits do not stop root, so the permission cases run in a child process that drops
// to an unprivileged user first (and are skipped where it cannot); the full device is a file
// size limit set in a child.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "chain_test_support.h"
#include "metadata/replacement_file.h"
#include "metadata_test_support.h"
#include "velk/metadata_chain.h"
#include "velk/metadata_simple_iterator.h"

namespace velk {
namespace {

using testing::Bytes;
using testing::ScratchFolder;
using ChainStatus = MetadataChainStatus;
using SimpleStatus = MetadataSimpleIteratorStatus;

constexpr int kSkipped = 77;
constexpr uid_t kNobody = 65534;

const std::string kTagged = "-T ARTIST=someone -T TITLE=something -S 10x -P 300";

// Runs the check in a child process; its exit status (0 when every step held, otherwise the
// number of the step that did not), or -1 if the child did not exit.
int in_child(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(check());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives up root in the child; false if it cannot.
bool unprivileged() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() != 0;
}

void replace_tags(MetadataChain& chain, std::size_t artist_length) {
  MetadataIterator it;
  it.init(chain);
  while (it.get_block_type() != MetadataType::VORBIS_COMMENT) {
    if (!it.next()) return;
  }
  auto tags = testing::comments_block({"ARTIST=" + std::string(artist_length, 'a')});
  (void)it.set_block(tags);
}

// The file, read and edited by the chain: an edit in place (tags as long as before) and one
// that rewrites the file; each must fail with the status.
int chain_edits_fail(const std::string& file, ChainStatus in_place, ChainStatus rewrite) {
  MetadataChain chain;
  if (!chain.read(file)) return 10;
  replace_tags(chain, 7);  // "ARTIST=someone" and "TITLE=something" become one comment of 14 bytes
  // The two comments (4 + 14, 4 + 15) became one of 4 + 14: the padding takes the rest.
  if (chain.needs_full_rewrite(true)) return 11;
  if (chain.write(true, false) || chain.status() != in_place) return 12;
  if (!chain.read(file)) return 13;
  replace_tags(chain, 2000);
  if (!chain.needs_full_rewrite(true)) return 14;
  if (chain.write(true, true) || chain.status() != rewrite) return 15;
  return 0;
}

class MetadataFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::make_velk_file(folder_, "a.velk", kTagged));
    original_ = testing::read_file(file_);
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
  }
  // The temporary files of rewrites in the folder.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : folder_.names()) {
      if (name.find(".metadata_edit") != std::string::npos) found.push_back(name);
    }
    return found;
  }
  // The file as it was, and nothing else beside it.
  void expect_untouched() {
    EXPECT_EQ(testing::read_file(file_), original_);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }

  ScratchFolder folder_{"metadata_faults"};
  std::string file_ = folder_ / "a.velk";
  Bytes original_;
};

TEST_F(MetadataFaults, ReadOnlyFile) {
  ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
  const int result = in_child([&] {
    if (!unprivileged()) return kSkipped;
    if (::access(file_.c_str(), R_OK) != 0) return kSkipped;  // the folder is out of reach
    if (int step = chain_edits_fail(file_, ChainStatus::ERROR_OPENING_FILE, ChainStatus::ERROR_OPENING_FILE))
      return step;
    // The simple iterator opens it for reading instead, and refuses every edit.
    MetadataSimpleIterator it;
    if (!it.init(file_, false, true) || it.is_writable()) return 20;
    auto info = it.get_block();
    if (!info || it.set_block(*info, true) || it.status() != SimpleStatus::NOT_WRITABLE) return 21;
    if (!it.next() || it.delete_block(false) || it.status() != SimpleStatus::NOT_WRITABLE) return 22;
    return 0;
  });
  if (result == kSkipped) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(result, 0);
  expect_untouched();
}

TEST_F(MetadataFaults, FolderWhereNoTemporaryFileCanBeMade) {
  ASSERT_EQ(::chmod(file_.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0555), 0);
  const int result = in_child([&] {
    if (!unprivileged()) return kSkipped;
    if (::access(file_.c_str(), R_OK | W_OK) != 0) return kSkipped;
    MetadataChain chain;
    if (!chain.read(file_)) return 10;
    replace_tags(chain, 2000);
    if (chain.write(true, false) || chain.status() != ChainStatus::ERROR_OPENING_FILE) return 11;
    MetadataSimpleIterator it;
    if (!it.init(file_, false, false) || !it.is_writable() || !it.next()) return 20;
    if (it.delete_block(false) || it.status() != SimpleStatus::ERROR_OPENING_FILE) return 21;
    // The iterator is still on its block and can go on.
    if (it.get_block_type() != MetadataType::SEEKTABLE || !it.get_block()) return 22;
    return 0;
  });
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
  if (result == kSkipped) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(result, 0);
  expect_untouched();
}

TEST_F(MetadataFaults, LeftoversAreNeverInTheWay) {
  // What a killed edit of the old naming left, a folder, a file and links under names a
  // temporary file could have: the rewrites take names of their own, and follow, replace or
  // remove none of them.
  const std::string victim = folder_ / "victim";
  testing::write_file(victim, testing::text_bytes("keep me"));
  const std::string old_name = file_ + ".metadata_edit";
  const std::string like_new = file_ + ".metadata_edit-AAAAAA";
  std::filesystem::create_directory(old_name);
  testing::write_file(like_new, testing::text_bytes("someone else's"));
  std::filesystem::create_symlink(victim, file_ + ".metadata_edit-BBBBBB");
  std::filesystem::create_symlink(folder_ / "nowhere", file_ + ".metadata_edit-CCCCCC");
  const std::vector<std::string> before = temporaries();

  MetadataChain chain;
  ASSERT_TRUE(chain.read(file_));
  replace_tags(chain, 2000);
  ASSERT_TRUE(chain.write(true, false)) << MetadataChainStatusString[static_cast<unsigned>(chain.status())];
  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(file_, false, false));
  ASSERT_TRUE(it.next());
  ASSERT_TRUE(it.delete_block(false));

  EXPECT_TRUE(testing::velk_test_passes(file_));
  EXPECT_EQ(temporaries(), before);
  EXPECT_TRUE(std::filesystem::is_directory(old_name));
  EXPECT_EQ(testing::read_file(like_new), testing::text_bytes("someone else's"));
  EXPECT_EQ(testing::read_file(victim), testing::text_bytes("keep me"));
}

TEST_F(MetadataFaults, RenameFails) {
  // The simple iterator holds the file open; its name is then taken by a folder, which a
  // finished temporary file could not be renamed over: the iterator sees that the name no
  // longer names its file before it writes anything.
  MetadataSimpleIterator it;
  ASSERT_TRUE(it.init(file_, false, false));
  ASSERT_TRUE(it.next());
  const std::string moved = folder_ / "moved.velk";
  ASSERT_EQ(std::rename(file_.c_str(), moved.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(file_));
  EXPECT_FALSE(it.delete_block(false));
  EXPECT_EQ(it.status(), SimpleStatus::FILE_CHANGED);
  EXPECT_TRUE(std::filesystem::is_directory(file_));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_EQ(testing::read_file(moved), original_);
  EXPECT_EQ(it.get_block_type(), MetadataType::SEEKTABLE);

  // The rename itself failing: a target that is a folder with a file in it.
  const std::string target = folder_ / "target";
  ASSERT_TRUE(std::filesystem::create_directory(target));
  testing::write_file(target + "/inside", testing::text_bytes("inside"));
  metadata_detail::ReplacementFile temporary;
  ASSERT_EQ(temporary.create(target), metadata_detail::IoStatus::OK);
  ASSERT_TRUE(temporary.callbacks().write(testing::text_bytes("new contents")));
  const int source = ::open(moved.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(source, 0);
  struct stat status {};
  ASSERT_EQ(::fstat(source, &status), 0);
  EXPECT_EQ(temporary.commit(source, status, std::nullopt), metadata_detail::IoStatus::RENAME_ERROR);
  ::close(source);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_EQ(testing::read_file(target + "/inside"), testing::text_bytes("inside"));
}

TEST_F(MetadataFaults, FullDevice) {
  // Room for less than half the file: the temporary copy cannot be completed.
  const rlim_t limit = original_.size() / 2;
  const int result = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit size_limit = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return kSkipped;
    MetadataChain chain;
    if (!chain.read(file_)) return 10;
    replace_tags(chain, 2000);
    if (chain.write(true, true) || chain.status() != ChainStatus::WRITE_ERROR) return 11;
    MetadataSimpleIterator it;
    if (!it.init(file_, false, true) || !it.next()) return 20;
    if (it.delete_block(false) || it.status() != SimpleStatus::WRITE_ERROR) return 21;
    if (!it.get_block()) return 22;
    return 0;
  });
  if (result == kSkipped) GTEST_SKIP() << "no file size limit";
  EXPECT_EQ(result, 0);
  expect_untouched();
}

TEST_F(MetadataFaults, FileCutShortSinceItWasRead) {
  MetadataChain chain;
  ASSERT_TRUE(chain.read(file_));
  const Bytes cut(original_.begin(), original_.begin() + 100);
  testing::write_file(file_, cut);
  replace_tags(chain, 2000);
  // Its size differs from the one read: nothing is written.
  EXPECT_FALSE(chain.write(true, false));
  EXPECT_EQ(chain.status(), ChainStatus::FILE_CHANGED);
  EXPECT_EQ(testing::read_file(file_), cut);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(MetadataFaults, NotARegularFile) {
  MetadataChain chain;
  ASSERT_TRUE(chain.read(file_));
  replace_tags(chain, 2000);
  const std::string moved = folder_ / "moved.velk";
  ASSERT_EQ(std::rename(file_.c_str(), moved.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(file_));
  // The name no longer names the file read.
  EXPECT_FALSE(chain.write(true, false));
  EXPECT_EQ(chain.status(), ChainStatus::FILE_CHANGED);
  EXPECT_TRUE(std::filesystem::is_directory(file_));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velk
