#!/usr/bin/env python3
"""Writes py/regex/name_aliases.cpp: Unicode's name aliases (corrections,
controls, abbreviations, alternates and figments) that \\N{...} reads, in
capitals and sorted, for the translation of patterns. ICU holds only the
corrections among them.

The aliases are Perl's (Unicode::UCD, the Name_Alias property), which must be
of the Unicode version of CPython's unicodedata; each is kept only where
CPython's unicodedata.lookup gives its code point for it.

Usage, in dwem-engine: tools/gen_regex_name_aliases.py > src/py/regex/name_aliases.cpp
"""
import subprocess
import sys
import unicodedata

# Each alias with the code point it names, from Perl's inversion map of the
# property: a range holds one code point wherever it has aliases.
PERL = r"""
use Unicode::UCD qw(prop_invmap);
print Unicode::UCD::UnicodeVersion(), "\n";
my ($starts, $values, $format, $default) = prop_invmap("Name_Alias");
for my $i (0 .. $#$starts) {
  my $v = $values->[$i];
  next if !ref $v && $v eq $default;
  die "a range of aliases\n" if $starts->[$i + 1] != $starts->[$i] + 1;
  for my $alias (ref $v ? @$v : ($v)) {
    my ($name) = split /: /, $alias;
    printf "%X\t%s\n", $starts->[$i], $name;
  }
}
"""


def main():
    lines = subprocess.run(["perl", "-e", PERL], check=True, capture_output=True, text=True).stdout.splitlines()
    version = lines.pop(0)
    if version != unicodedata.unidata_version:
        sys.exit("Perl's Unicode %s is not CPython's %s" % (version, unicodedata.unidata_version))
    aliases = {}
    refused = []
    for line in lines:
        code, name = line.split("\t")
        code = int(code, 16)
        if name in aliases and aliases[name] != code:
            sys.exit("alias %s names two code points" % name)
        try:
            found = unicodedata.lookup(name)
        except KeyError:
            found = None
        if found == chr(code):
            aliases[name] = code
        else:
            refused.append(name)
    if refused:
        print("left out, as CPython reads them otherwise: " + ", ".join(refused), file=sys.stderr)
    print("// Unicode %s's name aliases that CPython's unicodedata.lookup reads, in" % version)
    print("// capitals and sorted. Written by tools/gen_regex_name_aliases.py; not to be")
    print("// edited by hand.")
    print('#include "py/regex/name_aliases.h"')
    print()
    print("#include <algorithm>")
    print()
    print("namespace dwem {")
    print()
    print("namespace {")
    print()
    print("constexpr NameAlias kNameAliases[] = {")
    for name in sorted(aliases):
        print('    {"%s", 0x%04X},' % (name, aliases[name]))
    print("};")
    print()
    print("static_assert(std::ranges::is_sorted(kNameAliases, {}, &NameAlias::name));")
    print()
    print("}  // namespace")
    print()
    print("std::span<const NameAlias> name_aliases() { return kNameAliases; }")
    print()
    print("}  // namespace dwem")


if __name__ == "__main__":
    main()
