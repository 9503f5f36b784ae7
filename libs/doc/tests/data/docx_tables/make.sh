#!/usr/bin/env bash
# Makes the .docx files beside this script from their HTML sources with LibreOffice Writer
# (libreoffice-writer-nogui): Writer imports each table with its rowspan and colspan and saves the
# merges as Word writes them, w:gridSpan across columns and w:vMerge down rows.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for html in *.html; do
  soffice -env:UserInstallation="file://$profile" --headless --infilter="HTML (StarWriter)" \
    --convert-to docx:"MS Word 2007 XML" "$html" >/dev/null
done
