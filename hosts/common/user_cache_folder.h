#pragma once
// Where a host program keeps the control's download file when the user names
// no folder: the user's cache, never beside the library (an installed
// liblienzo.so lives in a folder its users cannot write).
#include <string>

namespace lienzo::hosts {

// $XDG_CACHE_HOME/lienzo when XDG_CACHE_HOME is an absolute path, else
// $HOME/.cache/lienzo (the home folder from the password database when HOME
// is unset or relative). The folder, and any missing folder above it, is
// created with mode 0700; an existing one is used as it is. Throws rt::Error
// 75 naming the folder when it cannot be made or is no folder, and when no
// home folder is known.
std::string UserCacheFolder();

// The same choice from explicit values, for tests: `xdgCacheHome` and `home`
// as the environment would give them (empty: unset).
std::string UserCacheFolder(const std::string& xdgCacheHome, const std::string& home);

// A folder the user named for the download file (--folder): made with mode
// 0700, with whatever is missing above it, when it does not exist yet, as the
// cache folder is; an existing folder is used as it is. Returns `folder`;
// throws rt::Error 75 naming it when it cannot be made or is no folder.
std::string NamedFolder(const std::string& folder);

}  // namespace lienzo::hosts
