#!/usr/bin/env bash
# ShellCheck over every shell script of the repository: the files git knows (committed or not, ignored ones left out)
# whose first line names bash or sh, or that say `# shellcheck shell=`. -x:
# the files a script sources are checked as part of it.
#   usage: scripts/check-shell.sh
# Needs: git, shellcheck; a git checkout.
set -Eeuo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts=()
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    if head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh$' || grep -q '^# shellcheck shell=' "$file"; then
        scripts+=("$file")
    fi
done < <(git ls-files -z --cached --others --exclude-standard)
if [ ${#scripts[@]} -eq 0 ]; then
    echo "no shell scripts found: is $root a git checkout?" >&2
    exit 1
fi
printf 'checking %s\n' "${scripts[@]}"
shellcheck -x "${scripts[@]}"
echo "ShellCheck: ${#scripts[@]} scripts, no finding"
