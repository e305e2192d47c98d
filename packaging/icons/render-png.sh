#!/usr/bin/env bash
# Renders the icon's PNG sizes from tervan.svg (Debian package librsvg2-bin); the results are
# kept beside it, so that building and installing need no SVG renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 48 256; do
  rsvg-convert --width "$size" --height "$size" --output "$here/tervan-$size.png" "$here/tervan.svg"
done
