/*
 * Checks two functions on path names: one takes the folder part of a name, the other follows
 * symbolic links to the name they finally lead to. The link tests build real links in a temporary
 * folder, call follow_links once per name and compare the error, the name or the through_link flag
 * of the result. Names are compared as text, so the exact spelling counts, not just which file it
 * leads to.
 */
#include "files/link_target.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped_temp_dir.h"

namespace fs = std::filesystem;

namespace ondara {
namespace {

// A name without a slash gives "." and one whose only slash comes first gives "/", so the result
// is never empty.
TEST(FolderOf, IsTheTextBeforeTheLastSlash) {
  EXPECT_EQ(folder_of("cp"), ".");
  EXPECT_EQ(folder_of("/cp"), "/");
  EXPECT_EQ(folder_of("a/b/cp"), "a/b");
  EXPECT_EQ(folder_of("/a/cp"), "/a");
}

// Each case is a folder holding a file "cp", a folder "sub" and the links
// of the case, relative to the folder; the name reached is relative too.
TEST(FollowLinks, ReachesTheNameTheLastLinkNames) {
  struct Link {
    const char* name;
    const char* to;
  };
  struct Case {
    const char* what;
    std::vector<Link> links;
    const char* path;
    const char* reached;
    // Tells a plain name from a followed one even when nothing exists there: "new" gives false, a
    // dangling link gives true, both with error 0.
    bool through_link;
  };
  // Each relative target replaces the last part of the name so far, and ".." is not folded away.
  // In the chain through folders, sub/L becomes sub/../M, then sub/../sub/N, then
  // sub/../sub/nowhere.
  const Case cases[] = {
      {"a file", {}, "cp", "cp", false},
      {"a missing name", {}, "new", "new", false},
      {"a name in a missing folder", {}, "no/cp", "no/cp", false},
      {"a link to a file", {{"L", "cp"}}, "L", "cp", true},
      {"a link to a folder", {{"L", "sub"}}, "L", "sub", true},
      {"a dangling link", {{"L", "nowhere"}}, "L", "nowhere", true},
      {"a link into a missing folder", {{"L", "no/cp"}}, "L", "no/cp", true},
      {"a chain", {{"L", "M"}, {"M", "N"}, {"N", "cp"}}, "L", "cp", true},
      {"a target relative to its link's folder", {{"sub/L", "../cp"}}, "sub/L", "sub/../cp", true},
      {"a chain through folders",
       {{"sub/L", "../M"}, {"M", "sub/N"}, {"sub/N", "nowhere"}},
       "sub/L",
       "sub/../sub/nowhere",
       true},
      {"a link in a folder reached through a link",
       {{"S", "sub"}, {"sub/L", "x"}},
       "S/L",
       "S/x",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedTempDir dir;
    testing::write_bytes(dir.file("cp"), "checkpoint");
    fs::create_directory(dir.path() / "sub");
    // Creating a symbolic link does not need its target to exist, so chains can be made front to
    // back and links may dangle.
    for (const Link& link : c.links) fs::create_symlink(link.to, dir.path() / link.name);
    const std::string root = dir.path().string() + "/";
    const LinkTarget target = follow_links(root + c.path);
    EXPECT_EQ(target.error, 0);
    EXPECT_EQ(target.name, root + c.reached);
    EXPECT_EQ(target.through_link, c.through_link);
  }
}

TEST(FollowLinks, AnAbsoluteTargetReplacesTheWholeName) {
  testing::ScopedTempDir dir;
  testing::ScopedTempDir other;
  fs::create_symlink(other.file("cp"), dir.path() / "L");
  EXPECT_EQ(follow_links(dir.file("L")).name, other.file("cp"));
}

TEST(FollowLinks, LoopsAreRefusedWithTheNameReached) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;
  };
  // In the last case the target's own folder is the link again, so the loop lies in the folder
  // part of L/x, not in its last name.
  const Case cases[] = {
      {"a link to itself", {{"L", "L"}}},
      {"two links to each other", {{"L", "M"}, {"M", "L"}}},
      {"a link into itself", {{"L", "L/x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedTempDir dir;
    for (const auto& [name, to] : c.links) fs::create_symlink(to, dir.path() / name);
    const LinkTarget target = follow_links(dir.file("L"));
    EXPECT_EQ(target.error, ELOOP);
    EXPECT_TRUE(target.through_link);
  }
}

// A chain of the longest length is followed to its end; one link more is
// taken for a loop.
TEST(FollowLinks, ChainsUpToTheLongestAreFollowed) {
  for (const int links : {kMaxLinksFollowed, kMaxLinksFollowed + 1}) {
    SCOPED_TRACE(links);
    testing::ScopedTempDir dir;
    const auto name = [](int i) { return std::string("L").append(std::to_string(i)); };
    for (int i = 0; i < links; ++i) {
      // With three links this makes L0 -> L1 -> L2 -> cp. No file cp is created, so a chain of
      // allowed length ends at a missing name and still gives error 0.
      fs::create_symlink(i + 1 == links ? std::string("cp") : name(i + 1), dir.path() / name(i));
    }
    const LinkTarget target = follow_links(dir.file("L0"));
    EXPECT_EQ(target.error, links > kMaxLinksFollowed ? ELOOP : 0);
    if (links <= kMaxLinksFollowed) {
      EXPECT_EQ(target.name, dir.file("cp"));
    }
  }
}

}  // namespace
}  // namespace ondara
