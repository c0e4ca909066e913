// Following the symbolic links of a name to the file they lead to, so that
// an output named through a link is written, replaced and locked where the
// link points, and the link itself stays a link.
#pragma once

#include <string>

namespace ondara {

// The longest chain of links followed; a longer one counts as a loop, as it
// does for the system's own lookups.
inline constexpr int kMaxLinksFollowed = 40;

// The folder of a name: the text before its last '/', "/" for a name just
// below the root, "." for a name without any '/'.
std::string folder_of(const std::string& path);

// Where a name leads through links on its last component.
struct LinkTarget {
  std::string name;           // the name the last link names; path itself when no link
  bool through_link = false;  // at least one link was followed
  int error = 0;              // errno when the chain cannot be followed (ELOOP for a loop)
};

// Follows path while it is a symbolic link: each target replaces the name,
// a relative one taken from the folder of the link that holds it. The chain
// ends at a name that is no link, also one that does not exist (a dangling
// link leads to its missing target) or whose folder does not exist; it
// fails with ELOOP beyond kMaxLinksFollowed links, and with the errno of a
// link that cannot be looked at or read. Nothing is opened or created.
LinkTarget follow_links(const std::string& path);

}  // namespace ondara
