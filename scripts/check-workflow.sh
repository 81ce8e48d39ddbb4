#!/usr/bin/env bash
# GitHub's runners are not here: the CI workflow is checked against its schema.
#   usage: scripts/check-workflow.sh
# Needs: npx and the npm registry (the validator is fetched on first use).
set -Eeuo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
npx -y @action-validator/cli@0.6.0 .github/workflows/ci.yml
echo "the CI workflow is valid"
