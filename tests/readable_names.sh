#!/usr/bin/env bash
# Every parameterised test of the given test programs has a readable name and value: no gtest
# dump of a case's bytes ("24-byte object <C0-95 ...>") and no bare index as the case's name, in
# gtest's own listing, which is also what ctest names the tests by.
# Usage: readable_names.sh TEST_PROGRAM...
set -u
failures=0
for program in "$@"; do
    if ! listing=$("$program" --gtest_list_tests); then
        echo "FAIL: $program --gtest_list_tests" >&2
        failures=$((failures + 1))
        continue
    fi
    suite=""
    while IFS= read -r line; do
        case $line in
            "  "*) ;;
            *) suite=${line%%  #*}; continue ;;
        esac
        name=${line#  }
        name=${name%%  #*}
        if [[ $line == *"-byte object <"* ]] || { [[ $suite == */* ]] && [[ $name =~ /[0-9]+$ ]]; }; then
            echo "FAIL: $(basename "$program"): $suite$name reads as:$line" >&2
            failures=$((failures + 1))
        fi
    done <<<"$listing"
done
[ $failures -eq 0 ] || { echo "$failures parameterised tests without a readable name or value" >&2; exit 1; }
echo "every parameterised test of $# programs has a readable name"
