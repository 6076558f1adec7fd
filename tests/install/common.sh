# Shared by the install checks (sourced): a failure message, and the install
# into a temporary prefix that is then moved, so that nothing in it may
# depend on where it was installed.

fail() {
  echo "check_install: $*" >&2
  exit 1
}

# Installs BUILD_DIR under a new temporary folder, sets work and prefix, and
# removes the folder on exit.
install_and_move() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/zel-install.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cmake --install "$1" --prefix "$work/staged" >/dev/null
  mv "$work/staged" "$work/prefix"
  prefix=$work/prefix
}

# Fails when a file under prefix names the source or the build tree.
expect_no_tree_paths() {
  local tree found
  for tree in "$(cd "$1" && pwd -P)" "$(cd "$2" && pwd -P)"; do
    if found=$(grep -rlF "$tree" "$prefix"); then
      fail "installed files name $tree: $found"
    fi
  done
}

# Fails unless every file named is installed under prefix.
expect_installed() {
  local file
  for file in "$@"; do
    [[ -e "$prefix/$file" ]] || fail "not installed: $file"
  done
}
