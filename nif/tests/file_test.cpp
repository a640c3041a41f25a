// Reading and writing mesh files: a write replaces the file whole or leaves it as it was.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>

#include "file_io.h"
#include "fixtures.h"
#include "roundtrip_check.h"

namespace nif {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vornel-nif-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void Save(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

std::vector<uint8_t> Mesh() {
  Ref<BSFadeNode> root = new BSFadeNode;
  root->SetName("Scene Root");
  root->AddChild(new NiTriShape);
  return WriteNifTree(root, kSkyrim);
}

TEST_F(Files, ReadChangeAndWriteInPlace) {
  fs::path mesh = dir_ / "mesh.nif";
  Save(mesh, Mesh());
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(mesh.string(), &info);
  DynamicCast<NiNode>(root)->AddExtraData(testing::NewBsx(2), testing::kExtraDataList);
  WriteNifTree(mesh.string(), root, info);
  EXPECT_EQ(Listing(), std::vector<std::string>{"mesh.nif"});  // no temporary file left
  EXPECT_EQ(testing::LoadBytes(mesh), WriteNifTree(root, info));
  EXPECT_EQ(DynamicCast<NiNode>(ReadNifTree(mesh.string()))->GetExtraData().size(), 1u);
}

TEST_F(Files, FailedWriteLeavesEverythingAsItWas) {
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(Mesh(), &info);

  fs::path missing = dir_ / "no such folder" / "mesh.nif";
  std::string e = ErrorOf([&] { WriteNifTree(missing.string(), root, info); });
  EXPECT_NE(e.find(missing.string()), std::string::npos) << e;
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  // A folder where the mesh should be: the replacing step fails.
  fs::path folder = dir_ / "mesh.nif";
  fs::create_directories(folder / "inside");
  e = ErrorOf([&] { WriteNifTree(folder.string(), root, info); });
  EXPECT_NE(e.find("not written"), std::string::npos) << e;
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_EQ(Listing(), std::vector<std::string>{"mesh.nif"});

  // A tree that cannot be encoded never touches the file.
  fs::path mesh = dir_ / "other.nif";
  std::vector<uint8_t> old = Mesh();
  Save(mesh, old);
  NifInfo wrong = info;
  wrong.userVersion2 = 100;
  EXPECT_NE(ErrorOf([&] { WriteNifTree(mesh.string(), root, wrong); }).find("cannot write"),
            std::string::npos);
  EXPECT_EQ(testing::LoadBytes(mesh), old);
}

TEST_F(Files, LinkedMeshStaysALinkAndItsFileIsReplaced) {
  fs::path mesh = dir_ / "mesh.nif";
  Save(mesh, Mesh());
  fs::create_directories(dir_ / "deployed");
  fs::path link = dir_ / "deployed" / "mesh.nif";
  fs::create_symlink(mesh, link);
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(link.string(), &info);
  DynamicCast<NiNode>(root)->AddExtraData(testing::NewBsx(2), testing::kExtraDataList);
  WriteNifTree(link.string(), root, info);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing::LoadBytes(mesh), WriteNifTree(root, info));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"deployed", "mesh.nif"}));
}

TEST_F(Files, ReadOnlyFileIsNotReplaced) {
  fs::path mesh = dir_ / "mesh.nif";
  std::vector<uint8_t> old = Mesh();
  Save(mesh, old);
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(mesh.string(), &info);
  DynamicCast<NiNode>(root)->AddExtraData(testing::NewBsx(2), testing::kExtraDataList);
  fs::permissions(mesh, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string e = ErrorOf([&] { WriteNifTree(mesh.string(), root, info); });
  EXPECT_NE(e.find("read-only"), std::string::npos) << e;
  EXPECT_EQ(testing::LoadBytes(mesh), old);
  EXPECT_EQ(Listing(), std::vector<std::string>{"mesh.nif"});
}

// The new content cannot be written whole (a file-size limit in place of a full disk): the file
// keeps its old content under every name, and no file of the save stays behind.
TEST_F(Files, WriteThatFailsLeavesTheOldContentUnderEveryName) {
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(Mesh(), &info);
  DynamicCast<NiNode>(root)->AddExtraData(testing::NewBsx(2), testing::kExtraDataList);
  const std::vector<uint8_t> old = Mesh();
  ASSERT_GT(WriteNifTree(root, info).size(), old.size());

  struct Case {
    const char* name;
    bool second_name;  // hard-linked: written in place, the old content put back
    const char* said;
  };
  for (const Case& c : {Case{"one name", false, "cannot write"},
                        Case{"two names", true, "its old content was put back"}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::path mesh = dir_ / "mesh.nif";
    Save(mesh, old);
    if (c.second_name) fs::create_hard_link(mesh, dir_ / "other.nif");

    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = old.size();
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string e = ErrorOf([&] { WriteNifTree(mesh.string(), root, info); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_NE(e.find(c.said), std::string::npos) << e;
    EXPECT_EQ(testing::LoadBytes(mesh), old);
    if (c.second_name) {
      EXPECT_EQ(testing::LoadBytes(dir_ / "other.nif"), old);
      EXPECT_TRUE(fs::equivalent(mesh, dir_ / "other.nif"));
    }
    const std::vector<std::string> names = c.second_name
                                               ? std::vector<std::string>{"mesh.nif", "other.nif"}
                                               : std::vector<std::string>{"mesh.nif"};
    EXPECT_EQ(Listing(), names);
  }
}

// Two saves of one file under two of its names at once: each must read the whole old content
// and leave its whole new content, however their steps interleave.
TEST_F(Files, TwoSavesOfAHardLinkedFileAtOnceLeaveOneOfTheirContents) {
  const fs::path mesh = dir_ / "mesh.nif", other = dir_ / "other.nif";
  const std::vector<uint8_t> contents[2] = {std::vector<uint8_t>(3000, 'a'),
                                            std::vector<uint8_t>(1000, 'b')};
  Save(mesh, std::vector<uint8_t>(2000, 'o'));
  fs::create_hard_link(mesh, other);
  const std::vector<std::string> names = {"mesh.nif", "other.nif"};
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::latch start(2);
    std::string errors[2];
    auto save = [&](int which, const fs::path& path) {
      start.arrive_and_wait();
      try {
        detail::SaveFileBytes(path.string(), contents[which]);
      } catch (const NifError& e) {
        errors[which] = e.what();
      }
    };
    std::thread first(save, 0, mesh), second(save, 1, other);
    first.join();
    second.join();
    EXPECT_EQ(errors[0] + errors[1], "");
    const std::vector<uint8_t> after = testing::LoadBytes(mesh);
    EXPECT_TRUE(after == contents[0] || after == contents[1]) << "neither content";
    EXPECT_TRUE(fs::equivalent(mesh, other));
    EXPECT_EQ(Listing(), names);
    if (HasFailure()) return;
  }
}

// A read of a file with several names while it is rewritten in place waits for the save.
TEST_F(Files, ReadOfAHardLinkedFileDuringASaveSeesOneWholeContent) {
  const fs::path mesh = dir_ / "mesh.nif", other = dir_ / "other.nif";
  Ref<BSFadeNode> root = new BSFadeNode;
  const std::vector<uint8_t> small = WriteNifTree(Ref<NiObject>(root), kSkyrim);
  for (unsigned k = 0; k < 20; ++k) root->AddExtraData(testing::NewBsx(k), testing::kExtraDataList);
  const std::vector<uint8_t> large = WriteNifTree(Ref<NiObject>(root), kSkyrim);
  Save(mesh, small);
  fs::create_hard_link(mesh, other);
  std::atomic<bool> saving = true;
  std::thread saves([&] {
    for (int round = 0; round < 1000; ++round) {
      detail::SaveFileBytes(other.string(), round % 2 ? small : large);
    }
    saving = false;
  });
  int reads = 0, torn = 0;
  while (saving) {
    const std::vector<uint8_t> seen = detail::LoadFileBytes(mesh.string());
    ++reads;
    if (seen != small && seen != large) ++torn;
  }
  saves.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

// The copy of the old content that a rewrite in place leaves after a crash is for the file's
// owner to put back: it belongs to them as the file does, from before it holds any content.
TEST_F(Files, CopyOfAHardLinkedFileBelongsToTheFilesOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "gives the file to another user: needs root";
  const fs::path mesh = dir_ / "mesh.nif";
  Save(mesh, Mesh());
  fs::create_hard_link(mesh, dir_ / "other.nif");
  ASSERT_EQ(chown(mesh.c_str(), 1234, 1234), 0);
  ASSERT_EQ(chmod(mesh.c_str(), 0640), 0);
  ASSERT_EQ(setxattr(mesh.c_str(), "user.kept", "yes", 3, 0), 0);

  // The copy lives only while the save runs: it is opened as soon as it appears, and examined
  // once the save is over.
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_CREATE), 0);
  int copy = -1;
  for (int round = 0; round < 50 && copy < 0; ++round) {
    std::thread save([&] { detail::SaveFileBytes(mesh.string(), Mesh()); });
    alignas(inotify_event) char events[4096];
    pollfd ready = {watch, POLLIN, 0};
    while (copy < 0 && poll(&ready, 1, 1000) > 0) {
      const ssize_t size = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = event->len ? event->name : "";
        if (copy < 0 && name.ends_with(".old")) copy = open((dir_ / name).c_str(), O_RDONLY);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    save.join();
  }
  close(watch);
  ASSERT_GE(copy, 0) << "no copy seen";
  struct stat st;
  ASSERT_EQ(fstat(copy, &st), 0);
  char value[8] = {};
  const ssize_t size = fgetxattr(copy, "user.kept", value, sizeof value);
  close(copy);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 1234u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::string(value, size_t(std::max<ssize_t>(size, 0))), "yes");
}

// A user who may write another user's file, but not give a file to that user, saves it as their
// own: without the set-user and set-group bits, which would then run it as them.
TEST_F(Files, SetIdBitsDroppedWhenTheOwnerCannotBeKept) {
  if (geteuid() != 0) GTEST_SKIP() << "saves as another user: needs root";
  const fs::path mesh = dir_ / "mesh.nif";
  Save(mesh, Mesh());
  ASSERT_EQ(chown(mesh.c_str(), 1234, 1234), 0);
  ASSERT_EQ(chmod(mesh.c_str(), 06666), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
    if (!dropped) _exit(2);
    try {
      detail::SaveFileBytes(mesh.string(), Mesh());
    } catch (const NifError&) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  struct stat st;
  ASSERT_EQ(stat(mesh.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// An attribute that grows while a save copies it is read again, not a reason to fail.
TEST_F(Files, AttributeThatGrowsDuringASaveIsCopied) {
  const fs::path mesh = dir_ / "mesh.nif";
  Save(mesh, Mesh());
  const std::string values[] = {"short", std::string(2000, 'l')};
  ASSERT_EQ(setxattr(mesh.c_str(), "user.grows", values[0].data(), values[0].size(), 0), 0);
  std::atomic<bool> saving = true;
  std::thread changes([&] {
    for (int at = 0; saving; ++at) {
      const std::string& value = values[at % 2];
      setxattr(mesh.c_str(), "user.grows", value.data(), value.size(), 0);
    }
  });
  std::string errors;
  for (int round = 0; round < 1000 && errors.empty(); ++round) {
    errors = testing::ErrorOf([&] { detail::SaveFileBytes(mesh.string(), Mesh()); });
    if (errors == "(no error)") errors.clear();
  }
  saving = false;
  changes.join();
  EXPECT_EQ(errors, "");
}

TEST_F(Files, MissingFileOrFolderIsNamed) {
  fs::path mesh = dir_ / "absent.nif";
  std::string e = ErrorOf([&] { ReadNifTree(mesh.string()); });
  EXPECT_EQ(e.rfind(mesh.string() + ": cannot open", 0), 0u) << e;

  fs::path folder = dir_ / "folder.nif";
  fs::create_directories(folder);
  e = ErrorOf([&] { ReadNifTree(folder.string()); });
  EXPECT_EQ(e.rfind(folder.string() + ": cannot", 0), 0u) << e;
}

// Versions without block sizes other than Oblivion's: the header and the root's type only.
TEST_F(Files, HeaderOnlyVersionNamesItsRootAndRefusesToWrite) {
  std::vector<uint8_t> file = WriteNifTree(Ref<NiObject>(new NiNode), kOblivion);
  // The same bytes claim to be 20.0.0.4, which the library does not parse.
  const std::string from = "20.0.0.5", to = "20.0.0.4";
  std::copy(to.begin(), to.end(), std::search(file.begin(), file.end(), from.begin(), from.end()));
  file[39] = 0x04;
  fs::path mesh = dir_ / "old.nif";
  Save(mesh, file);
  NifInfo info;
  Ref<NiObject> root = ReadNifTree(mesh.string(), &info);
  EXPECT_EQ(root->GetType().GetTypeName(), "NiNode");
  EXPECT_EQ(info.version, FormatVersion(20, 0, 0, 4));
  EXPECT_EQ(info.userVersion, kOblivion.user);
  EXPECT_EQ(info.userVersion2, kOblivion.stream);
  EXPECT_TRUE(DynamicCast<NiNode>(root)->GetChildren().empty());
  DynamicCast<NiNode>(root)->AddExtraData(testing::NewBsx(2),
                                          testing::kExtraDataList);  // kept in memory
  std::string e = ErrorOf([&] { WriteNifTree(mesh.string(), root, info); });
  EXPECT_NE(e.find("cannot be written"), std::string::npos) << e;
  EXPECT_EQ(testing::LoadBytes(mesh), file);
}

}  // namespace
}  // namespace nif
