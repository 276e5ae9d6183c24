# libsndfile, found once for every target that reads or writes audio files
# (practice/, tools/, the tests): the version the .deb depends on.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile>=1.2.0)
