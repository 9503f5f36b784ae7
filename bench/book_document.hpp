#pragma once
// The book's document: A4 pages, one to a spread, each with a text frame inside 20 mm margins, all
// threaded into the story holding the book text. More pages than the text takes: frames left empty
// cost little.
#include <string>
#include <vector>

#include "book_text.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"

namespace qv::bench {

inline constexpr double kA4Width = 595.28, kA4Height = 841.89, kMargin = 56.69;  // 20 mm
inline constexpr std::size_t kBookPages = 600;

inline Document book_document(const std::string& text, const ParaFormat& format = book_format()) {
  Document doc;
  std::vector<ItemId> thread;
  for (std::size_t p = 0; p < kBookPages; ++p) {
    Spread s;
    s.id = SpreadId{p + 1};
    Page page;
    page.width = kA4Width;
    page.height = kA4Height;
    s.pages.push_back(page);
    layout_pages(s.pages);
    Item frame(ItemId{100 + p}, LayerId{1}, Shape::rectangle,
               shapes::rectangle({kMargin, kMargin, kA4Width - kMargin, kA4Height - kMargin}));
    frame.content = TextFrame{StoryId{1}, TextFrameOptions{}};
    s.items.push_back(share(std::move(frame)));
    thread.push_back(ItemId{100 + p});
    doc.spreads.push_back(share(std::move(s)));
  }
  Story story = Story::with_text(StoryId{1}, text, format);
  story.frames = thread;
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));
  doc.next_id = 100 + kBookPages;  // the last id given, as the document check asks
  return doc;
}

// A new document of A4 pages inside 20 mm margins, not facing, whose default paragraph style sets
// the book's format: what placing the book text into a new document starts from.
inline Document book_new_document(const ParaFormat& format = book_format()) {
  NewDocument settings;
  settings.title = "book";
  settings.width = kA4Width;
  settings.height = kA4Height;
  settings.margins = Margins{kMargin, kMargin, kMargin, kMargin};
  settings.facing_pages = false;
  Document doc = Document::new_(settings);
  styles::Styles& styles = doc.styles_mut();
  for (styles::ParagraphStyle& style : styles.paragraph) {
    if (style.name != styles.default_paragraph) continue;
    style.para.merge(format.para);
    style.chars.merge(format.chars);
  }
  return doc;
}

}  // namespace qv::bench
