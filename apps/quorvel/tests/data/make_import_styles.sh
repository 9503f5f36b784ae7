#!/usr/bin/env bash
# Makes import_styles.docx beside this script from import_styles.fodt with LibreOffice Writer
# (libreoffice-writer-nogui), which writes the two paragraph styles as Word writes them.
set -euo pipefail
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
soffice -env:UserInstallation="file://$profile" --headless --convert-to docx:"MS Word 2007 XML" import_styles.fodt >/dev/null
