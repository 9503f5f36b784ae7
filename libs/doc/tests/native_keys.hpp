#pragma once
// The key lists of the sparse attribute sets as the native document format's own description gives
// them, written apart from the declaration tables so the tests can hold the tables against them.

namespace qv::attrs::test {

// The keys of the character attribute set in the order the native document format writes them, as the
// format's own description lists them (written apart from the attribute records).
inline constexpr const char* native_char_keys[] = {
    "fontFamily",          "fontStyle",           "size",
    "leading",             "kerning",             "tracking",
    "leadingAki",          "trailingAki",         "tsume",
    "jidori",              "characterAlignment",  "leadingModel",
    "kentenCharacter",     "hScale",              "vScale",
    "baselineShift",       "skew",                "fill",
    "fillTint",            "stroke",              "strokeTint",
    "strokeWeight",        "capitalization",      "position",
    "underline",           "strikethrough",       "underlineWeight",
    "underlineOffset",     "underlineColor",      "underlineTint",
    "strikethroughWeight", "strikethroughOffset", "strikethroughColor",
    "strikethroughTint",   "glyphForm",           "ligatures",
    "noBreak",             "tateChuYoko",         "tateChuYokoXOffset",
    "tateChuYokoYOffset",  "ruby",                "kenten",
    "warichu",             "warichuLines",        "warichuSize",
    "warichuLineSpacing",  "warichuAlignment",    "warichuCharsBeforeBreak",
    "warichuCharsAfterBreak", "digits",           "characterDirection",
    "allowKashidas",       "diacriticPosition",   "diacriticXOffset",
    "diacriticYOffset",    "positionalForm",      "language",
    "otfFeatures",         "conditions",          "change",
    "xmlTag",
};

// The keys of the paragraph attribute set in the order the native document format writes them, as the
// format's own description lists them (written apart from the attribute records).
inline constexpr const char* native_para_keys[] = {
    "align", "direction", "leftIndent", "rightIndent", "firstLineIndent", "lastLineIndent", "spaceBefore",
    "spaceAfter", "dropCapLines", "dropCapChars", "dropCapStyle", "dropCapAlignLeft", "dropCapScaleDescenders",
    "nestedStyles", "grepStyles", "nestedLineStyles", "gridAlign", "composer", "hyphenate", "hyphMinWord",
    "hyphAfterFirst", "hyphBeforeLast", "hyphLimit", "hyphZone", "hyphCapitalized", "hyphLastWord",
    "hyphAcrossColumn", "hyphWeight", "wordSpaceMin", "wordSpaceDesired", "wordSpaceMax", "letterSpaceMin",
    "letterSpaceDesired", "letterSpaceMax", "glyphScaleMin", "glyphScaleDesired", "glyphScaleMax", "autoLeading",
    "singleWordJustify", "kashidas", "arabicJustification", "paragraphKashidaWidth", "koreanCharBreaks",
    "keepWithNext", "keepLinesTogether", "keepAllLines", "keepFirst", "keepLast", "startParagraph", "spanColumns",
    "splitInsideGutter", "splitOutsideGutter", "ruleAbove", "ruleBelow", "tabs", "listType", "listName", "startAt",
    "bulletChar", "numberStyle", "numberExpression", "listSeparator", "balanceRagged", "opticalMargin", "kinsoku",
    "mojikumi", "kinsokuType", "kinsokuHang", "bunriKinshi", "rensuuji", "treatIdeographicSpaceAsSpace",
    "shadingOn", "shadingColor", "shadingTint", "shadingOffsets", "borderOn", "borderWeights", "borderColor",
    "borderTint", "borderOffsets",
};

}  // namespace qv::attrs::test
