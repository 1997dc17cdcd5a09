#!/usr/bin/env bash
# The window draws the same with every OpenGL it may get: the 3.3 context it
# asks for first, a 3.2 one with the texture-swizzle extension, and a 3.2 one
# without it (the font atlas then goes as RGBA). Mesa's overrides stand in
# for the older drivers.
#   gl_context_test.sh <program> <out-dir>
set -euo pipefail
program=$1 outdir=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

shot() {
  local out=$1
  shift
  env "$@" "$root/scripts/screenshot.sh" "$program" "$out" --theme light >/dev/null
}
shot "$outdir/gl-default.png"
shot "$outdir/gl-3.2.png" MESA_GL_VERSION_OVERRIDE=3.2
shot "$outdir/gl-3.2-no-swizzle.png" MESA_GL_VERSION_OVERRIDE=3.2 MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_swizzle
for other in gl-3.2 gl-3.2-no-swizzle; do
  differ=$({ compare -metric AE "$outdir/gl-default.png" "$outdir/$other.png" null: 2>&1 || true; } |
    awk '{ print int($1) }')
  [ "$differ" = 0 ] || { echo "gl_context_test: $other.png differs from gl-default.png in $differ pixels" >&2; exit 1; }
done
echo "gl_context_test: the same window with OpenGL 3.2, with and without texture swizzles"
