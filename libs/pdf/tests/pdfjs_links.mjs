// Prints what Mozilla's PDF.js reads of a PDF file's links and outline, one line each: for every link
// annotation "p{page} [x0 y0 x1 y1] uri:{address}" or "... page:{index}" and its alternate text, then
// for every outline entry "o{level} {title} page:{index}", pages counted from 0.
//
//   node pdfjs_links.mjs PDFJS_DIR FILE.pdf
//
// PDFJS_DIR is the pdfjs-dist package folder (scripts/setup installs it beside the npm fonts).
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [pdfjsDir, file] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(`${pdfjsDir}/legacy/build/pdf.mjs`).href);

const data = new Uint8Array(readFileSync(file));
const doc = await pdfjs.getDocument({ data, useSystemFonts: false, isEvalSupported: false, verbosity: 0 }).promise;

async function target(dest) {
  if (!Array.isArray(dest)) return "none";
  return `page:${await doc.getPageIndex(dest[0])}`;
}

const lines = [];
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  for (const a of await page.getAnnotations()) {
    if (a.subtype !== "Link") continue;
    const rect = a.rect.map((v) => v.toFixed(2)).join(" ");
    const url = a.unsafeUrl ?? a.url;
    const to = url !== undefined ? `uri:${url}` : await target(a.dest);
    lines.push(`p${n - 1} [${rect}] ${to} ${a.contentsObj?.str ?? ""}`);
  }
}
const outline = (await doc.getOutline()) ?? [];
const stack = outline.map((item) => [item, 0]).reverse();
while (stack.length > 0) {
  const [item, level] = stack.pop();
  lines.push(`o${level} ${item.title} ${await target(item.dest)}`);
  for (const child of [...(item.items ?? [])].reverse()) stack.push([child, level + 1]);
}
process.stdout.write(lines.join("\n") + "\n");
