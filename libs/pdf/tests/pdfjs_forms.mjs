// Prints what Mozilla's PDF.js reads of a PDF file's widgets and screen annotations, one line each:
// "p{page} Widget {fieldType} {fieldName} value:{fieldValue} options:{export values joined by |}"
// with " check:{exportValue}" for a check box, and "p{page} Screen [x0 y0 x1 y1]", pages from 0.
//
//   node pdfjs_forms.mjs PDFJS_DIR FILE.pdf
//
// PDFJS_DIR is the pdfjs-dist package folder (scripts/setup installs it beside the npm fonts).
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [pdfjsDir, file] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(`${pdfjsDir}/legacy/build/pdf.mjs`).href);

const data = new Uint8Array(readFileSync(file));
const doc = await pdfjs.getDocument({ data, useSystemFonts: false, isEvalSupported: false, verbosity: 0 }).promise;

const lines = [];
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  for (const a of await page.getAnnotations()) {
    const rect = a.rect.map((v) => v.toFixed(2)).join(" ");
    if (a.subtype === "Widget") {
      const options = (a.options ?? []).map((o) => o.exportValue).join("|");
      const check = a.checkBox ? ` check:${a.exportValue}` : "";
      lines.push(`p${n - 1} Widget ${a.fieldType} ${a.fieldName} value:${a.fieldValue ?? ""} options:${options}${check}`);
    } else {
      lines.push(`p${n - 1} ${a.subtype} [${rect}]`);
    }
  }
}
process.stdout.write(lines.join("\n") + "\n");
