#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as a user would:
#   - the consumer project finds it with find_package and with pkg-config;
#   - the installed quorvane finds the installed library and replays the
#     golden trace exactly;
#   - each man page the build made is installed, not empty, reads as the
#     command's help under `man`, and is found by name through MANPATH;
#   - the package archive holds the library, the header, the tool, a README, the
#     licence and the man pages.
# Usage: check_install.sh BUILD_DIR SCRATCH_DIR GOLDEN_DIR CONSUMER_SOURCE ["PAGE.1 ..."]
set -euo pipefail
build=$1 scratch=$2 golden=$3 consumer=$4
read -r -a man_pages <<<"${5-}"
rm -rf "$scratch"; mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# The consumer sees only the installed tree, never the build tree.
unset CMAKE_PREFIX_PATH PKG_CONFIG_PATH
pc_dir=$(dirname "$(find "$prefix" -name quorvane.pc)")
for way in cmake pkg-config; do
  echo "-- consumer, package found with $way"
  search=()
  if [ "$way" = cmake ]; then search=(-DCMAKE_PREFIX_PATH="$prefix"); fi
  PKG_CONFIG_PATH=$pc_dir cmake -S "$consumer" -B "$scratch/consumer-$way" -G Ninja \
    -DQUORVANE_FIND_WITH="$way" "${search[@]}" >/dev/null
  cmake --build "$scratch/consumer-$way" >/dev/null
  "$scratch/consumer-$way/consumer"
  # Linked against the installed copy, not the one in the build tree.
  # The listing is read whole first: grep -q stopping early would give ldd a
  # SIGPIPE, which pipefail reports as a failure.
  linked=$(ldd "$scratch/consumer-$way/consumer")
  grep -qF "$prefix/" <<<"$linked" ||
    { echo "FAIL: the $way consumer does not use the installed library:"; ldd "$scratch/consumer-$way/consumer"; exit 1; }
done

echo "-- installed quorvane with its default library"
"$prefix/bin/quorvane" replay -q "$golden/sine_tracking_input.csv" -o "$scratch/replayed.csv"
cmp "$scratch/replayed.csv" "$golden/sine_tracking_output.csv"
echo "ok: byte-identical to the golden output"

echo "-- man pages"
man_dir=$prefix/share/man
if [ ${#man_pages[@]} -eq 0 ]; then
  echo "none: this build made no man pages (no help2man)"
fi
for page in "${man_pages[@]}"; do
  file=$man_dir/man1/$page
  [ -s "$file" ] || { echo "FAIL: $file is not installed or is empty"; exit 1; }
  name=${page%.1}
  if command -v man >/dev/null; then
    # Rendered, it is the command's help: its name, and the option every command has.
    text=$(MANWIDTH=200 man -l "$file" 2>&1)
    grep -qE "^ +$name - " <<<"$text" || { echo "FAIL: man -l $page does not name $name:"; echo "$text" | head; exit 1; }
    grep -qF -- "--help" <<<"$text" || { echo "FAIL: man -l $page holds no options"; exit 1; }
    found=$(MANPATH=$man_dir man -w "$name")
    [ "$found" = "$file" ] || { echo "FAIL: MANPATH=$man_dir man -w $name gives '$found', not $file"; exit 1; }
  else
    grep -q '^\.SH NAME' "$file" || { echo "FAIL: $page has no NAME section"; exit 1; }
  fi
done
[ ${#man_pages[@]} -eq 0 ] || echo "ok: ${#man_pages[@]} man pages installed and read by name"

echo "-- package archive"
cpack --config "$build/CPackConfig.cmake" -B "$scratch/packages" >/dev/null
archive=$(find "$scratch/packages" -maxdepth 1 -name 'quorvane-*.tar.gz')
listing=$(tar tzf "$archive")
for entry in bin/quorvane bin/uPlot.LICENSE lib/libquorvane_pu.so include/quorvane_pu.h share/doc/quorvane/README.txt \
             share/doc/quorvane/LICENSE \
             lib/cmake/quorvane/quorvaneConfig.cmake lib/pkgconfig/quorvane.pc; do
  grep -qE "^[^/]+/$entry\$" <<<"$listing" || { echo "FAIL: $(basename "$archive") lacks $entry"; exit 1; }
done
for page in "${man_pages[@]}"; do
  grep -qE "^[^/]+/share/man/man1/$page\$" <<<"$listing" || { echo "FAIL: $(basename "$archive") lacks man page $page"; exit 1; }
done
echo "ok: $(basename "$archive") holds the library, the header, the tool, the README, the licence, the package files and ${#man_pages[@]} man pages"
