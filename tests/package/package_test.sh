#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION GUI(0|1)
# Builds the .deb with cpack, checks its name, its dependencies (found by
# dpkg-shlibdeps) and that it holds every file a desktop needs; validates the
# desktop entry and the metainfo where the tools are installed; then unpacks
# it and lets the unpacked converter write a tape with its own loader tapes.
set -euo pipefail
build=$1 version=$2 gui=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb="$scratch/out/tessellon_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || fail "no $(basename "$deb") among: $(ls "$scratch/out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# From the libraries the executables link, not a hand list.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libspectrum libpng16-16 libdeflate0; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib"
done

dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/list"
expect=(./usr/bin/tessellon-convert ./usr/share/tessellon/Basic.tap ./usr/share/tessellon/ScreenHeader.tap
        ./usr/share/man/man1/tessellon-convert.1.gz ./usr/share/mime/packages/tessellon.xml)
if [[ $gui == 1 ]]; then
  [[ $depends == *libqt6widgets6* && $depends == *qt6-qpa-plugins* ]] || fail "Depends lacks the window's Qt"
  expect+=(./usr/bin/tessellon ./usr/share/applications/tessellon.desktop
           ./usr/share/metainfo/io.github.tessellon.Tessellon.metainfo.xml
           ./usr/share/icons/hicolor/scalable/apps/tessellon.svg)
  for size in 16 24 32 48 64 128 256; do
    expect+=("./usr/share/icons/hicolor/${size}x${size}/apps/tessellon.png")
  done
fi
for file in "${expect[@]}"; do
  grep -qxF "$file" "$scratch/list" || fail "the package lacks $file"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
if [[ $gui == 1 ]]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/tessellon.desktop" || fail "desktop entry"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.tessellon.Tessellon.metainfo.xml" ||
      fail "metainfo"
  fi
fi

# The manual page is the converter's --help: every option it lists is there.
man=$(zcat "$root/usr/share/man/man1/tessellon-convert.1.gz" | sed 's/\\-/-/g')
for option in $("$root/usr/bin/tessellon-convert" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  [[ $man == *"$option"* ]] || fail "the manual page lacks $option"
done

# Unpacked anywhere, the converter finds its loader tapes in ../share/tessellon.
(cd "$scratch" && env -u QT_QPA_PLATFORM "$root/usr/bin/tessellon-convert" -q sample:1 unpacked.tap) ||
  fail "the unpacked converter could not write a .tap"
(cd "$scratch" && "$build/bin/tessellon-convert" -q sample:1 built.tap)
cmp -s "$scratch/unpacked.tap" "$scratch/built.tap" || fail "the unpacked converter's .tap differs from the build's"
echo "ok"
