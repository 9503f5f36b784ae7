// Prints what Mozilla's PDF.js reads of a tagged PDF file's structure, as one JSON document: for
// each page its structure tree, each element with its role, its Alt text where it has one and its
// children, the marked content it points at replaced by the text PDF.js extracts from it.
//
//   node pdfjs_struct.mjs PDFJS_DIR FILE.pdf
//
// PDFJS_DIR is the pdfjs-dist package folder (scripts/setup installs it beside the npm fonts).
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [pdfjsDir, file] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(`${pdfjsDir}/legacy/build/pdf.mjs`).href);

const data = new Uint8Array(readFileSync(file));
const doc = await pdfjs.getDocument({ data, useSystemFonts: false, isEvalSupported: false, verbosity: 0 }).promise;

// The text of each marked-content section of a page, by the id getStructTree gives its content.
async function contentText(page) {
  const content = await page.getTextContent({ includeMarkedContent: true });
  const text = new Map();
  const open = [];
  for (const item of content.items) {
    if (item.type === "beginMarkedContentProps" || item.type === "beginMarkedContent") {
      open.push(item.id ?? null);
    } else if (item.type === "endMarkedContent") {
      open.pop();
    } else if (typeof item.str === "string") {
      for (const id of open) if (id) text.set(id, (text.get(id) ?? "") + item.str + (item.hasEOL ? " " : ""));
    }
  }
  return text;
}

function walk(node, text) {
  if (node.type === "content") return { content: (text.get(node.id) ?? "").trim() };
  if (node.type === "object") return { object: node.id };
  const out = { role: node.role };
  if (node.alt !== undefined) out.alt = node.alt;
  out.children = (node.children ?? []).map((child) => walk(child, text));
  return out;
}

const pages = [];
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  const tree = await page.getStructTree();
  pages.push(tree ? walk(tree, await contentText(page)) : null);
}
const markInfo = await doc.getMarkInfo();
process.stdout.write(JSON.stringify({ marked: markInfo?.Marked ?? false, pages }) + "\n");
