// The icon catalogue as constant tables: the 167 names and their drawings on the 20 by 20 grid, in
// drawing order (a later shape covers an earlier one). Names that show the same picture point at one
// drawing; "rotate-ccw" is "rotate-cw" mirrored about x = 10, "flip-v" is "flip-h" with x and y
// exchanged. Every number is in grid units; a shape's stroke is 1.3 units unless it says otherwise.
#include "kit/detail/icons_catalogue.hpp"

#include <array>

namespace qv::ui::icons::detail {
namespace catalogue_tables {

// Copies a point list into a Shape of the given kind and counts the points as it goes; the helpers
// below build on it or on icon_box, and the tables further down are constant expressions made of
// their results. Because those calls run while compiling, a list with more points than
// Shape::points has room for stops the build instead of writing past the array. The longest list
// in the tables has 10 points, the first outline of kPanelLinks.
constexpr Shape icon_points(ShapeKind kind, std::initializer_list<GridPoint> points) {
  Shape s;
  s.kind = kind;
  for (const GridPoint& p : points) s.points[s.count++] = p;
  return s;
}
// An open path: the last point is not joined to the first, so two points make one segment, and
// three make a bend such as an arrowhead.
constexpr Shape icon_line(std::initializer_list<GridPoint> points) {
  return icon_points(ShapeKind::Line, points);
}
// The closing edge back to the first point is implied, so the first point must not be repeated at
// the end of the list; four points give a quadrilateral with four edges.
constexpr Shape icon_closed(std::initializer_list<GridPoint> points) {
  return icon_points(ShapeKind::Closed, points);
}
// Each list passed here has exactly three points, because Pen::fill takes one triangle. A larger
// filled figure is put together from several of these, as kGuidesSmart does, or from filled
// rectangles.
constexpr Shape icon_fill(std::initializer_list<GridPoint> points) {
  return icon_points(ShapeKind::Fill, points);
}
// Stores four numbers whose meaning depends on the kind: two corners for rectangles, centre and
// radius for circles, two radii for an ellipse, centre and size for text, a flag for the arrow.
// Whoever reads a Shape has to look at the kind before using a to d.
constexpr Shape icon_box(ShapeKind kind, float a, float b, float c, float d) {
  Shape s;
  s.kind = kind;
  s.a = a;
  s.b = b;
  s.c = c;
  s.d = d;
  return s;
}
// Corners are given as left, top, right, bottom. The stroke is centred on the edge, so a 1.3 wide
// outline from 3 to 17 really covers 2.35 to 17.65, slightly more than a filled rectangle with the
// same numbers.
constexpr Shape icon_rect(float x0, float y0, float x1, float y1) {
  return icon_box(ShapeKind::Rect, x0, y0, x1, y1);
}
// Covers exactly the given corners with no stroke around them, which is why filled rectangles can
// be set edge to edge to make stripes, checks and L shapes.
constexpr Shape icon_frect(float x0, float y0, float x1, float y1) {
  return icon_box(ShapeKind::FRect, x0, y0, x1, y1);
}
// The radius goes into c and d stays 0. It is measured to the middle of the stroke, so radius 7
// with the usual stroke reaches 7.65 units from the centre.
constexpr Shape icon_circle(float cx, float cy, float r) {
  return icon_box(ShapeKind::Circle, cx, cy, r, 0.0f);
}
constexpr Shape icon_fcircle(float cx, float cy, float r) {
  return icon_box(ShapeKind::FCircle, cx, cy, r, 0.0f);
}
// Takes no centre, since the pen draws ellipses around the grid's centre alone. Radii 7 and 6
// therefore span x 3 to 17 and y 4 to 16, the same box as the rectangle in kToolRect. An oval
// anywhere else needs another kind of shape.
constexpr Shape icon_ellipse(float rx, float ry) {
  return icon_box(ShapeKind::Ellipse, rx, ry, 0.0f, 0.0f);
}
// Keeps a view of the characters, not a copy, so the text must outlive the tables; the string
// literals passed here do. The point is the centre of the text's box, not its baseline or left
// edge.
constexpr Shape icon_text(std::string_view text, float x, float y, float size) {
  Shape s = icon_box(ShapeKind::Text, x, y, size, 0.0f);
  s.text = text;
  return s;
}
// Carries the outline flag as a number in a: 1 for the outlined arrow, 0 for the filled one. The
// arrow's points are not in this table; the kind stands for the whole figure.
constexpr Shape icon_arrow(bool outline) {
  return icon_box(ShapeKind::Arrow, outline ? 1.0f : 0.0f, 0, 0, 0);
}
// For the arc kinds, which carry no numbers of their own: the kind alone selects the curve, and
// the four zeros are placeholders. An arrowhead placed at the end of such an arc is listed
// separately and has to be kept in step with it by hand.
constexpr Shape icon_arc(ShapeKind kind) {
  return icon_box(kind, 0, 0, 0, 0);
}
// A stripe of the gradient icons: a filled rectangle in the icon colour scaled by `factor`.
constexpr Shape icon_stripe(float x0, float y0, float x1, float y1, float factor) {
  // The tint makes the colour follow the icon's colour, while factor sets the strength of this one
  // stripe. Scaling covers alpha as well as the colour channels, so a low factor gives a fainter
  // stripe, not a darker one.
  Shape s = icon_frect(x0, y0, x1, y1);
  s.tint = Tint::Scaled;
  s.factor = factor;
  return s;
}
// Takes the shape by value and returns the changed copy, so it can wrap any of the builders above.
// It touches the width alone and can be nested with icon_faded or icon_rgb in either order.
constexpr Shape icon_width(Shape s, float width) {
  s.width = width;
  return s;
}
// Shares the tint field with icon_stripe and icon_rgb, so a shape has one colour rule and the
// outermost wrapper wins. Faded shapes are meant to lie under a full-strength one, as in
// kToolScale.
constexpr Shape icon_faded(Shape s) {
  s.tint = Tint::Faded;
  return s;
}
// Makes the shape keep this colour whatever colour the caller passes for the icon. It suits parts
// whose colour carries the meaning, such as the red diagonal in kNone, and does not follow the
// theme.
constexpr Shape icon_rgb(Shape s, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  s.tint = Tint::Fixed;
  s.fixed = Color32::from_rgb(r, g, b);
  return s;
}

// Parts that several drawings share.
constexpr Shape kPartNib[] = {
    icon_closed({{10.0f, 2.5f}, {14.5f, 11.0f}, {12.0f, 15.0f}, {8.0f, 15.0f}, {5.5f, 11.0f}}),
    icon_line({{10.0f, 2.5f}, {10.0f, 9.5f}}),
    icon_fcircle(10.0f, 10.5f, 1.1f),
    icon_line({{8.0f, 15.0f}, {8.0f, 18.0f}, {12.0f, 18.0f}, {12.0f, 15.0f}}),
};
// Two diagonals crossing at (10, 10), thinner than the outline they sit in, which marks the frame
// tools apart from the plain shape tools. The ends just fit the ellipse of radii 7 and 6: (5/7)² +
// (4/6)² is about 0.95, under 1.
constexpr Shape kPartCross[] = {
    icon_width(icon_line({{5.0f, 6.0f}, {15.0f, 14.0f}}), 1.0f),
    icon_width(icon_line({{15.0f, 6.0f}, {5.0f, 14.0f}}), 1.0f),
};
// Three short lines on the right, from x = 13 on, which leave the left part to a sign centred at x
// = 8. The paragraph style and character style panels differ in that sign alone.
constexpr Shape kPartStylelines[] = {
    icon_line({{13.0f, 6.0f}, {18.0f, 6.0f}}),
    icon_line({{13.0f, 10.0f}, {18.0f, 10.0f}}),
    icon_line({{13.0f, 14.0f}, {18.0f, 14.0f}}),
};
// The four full lines of a justified paragraph, 3 units apart from y = 4 to y = 13. The next step,
// y = 16, is left out on purpose: each "palign-justify-" drawing adds its own last line there, and
// that line is all that tells them apart.
constexpr Shape kPartJustified[] = {
    icon_width(icon_line({{3.0f, 4.0f}, {17.0f, 4.0f}}), 1.1f),
    icon_width(icon_line({{3.0f, 7.0f}, {17.0f, 7.0f}}), 1.1f),
    icon_width(icon_line({{3.0f, 10.0f}, {17.0f, 10.0f}}), 1.1f),
    icon_width(icon_line({{3.0f, 13.0f}, {17.0f, 13.0f}}), 1.1f),
};
// A 5 by 5 square centred on the grid, standing for the object that text runs around. It is shared
// by the wrap icons except the contour one.
constexpr Shape kPartWrapobject[] = {
    icon_frect(7.5f, 7.5f, 12.5f, 12.5f),
};
// Equal radii make this a circle 8 units across. It takes the place of the square in
// "wrap-contour", so that the object is seen to have a shape other than its box.
constexpr Shape kPartWrapcontour[] = {
    icon_ellipse(4.0f, 4.0f),
};
// Two text lines above the object and two below. The band from y = 5.5 to y = 14.5 stays free, and
// what a wrap icon adds in that band shows its mode.
constexpr Shape kPartWraplines[] = {
    icon_line({{3.0f, 3.0f}, {17.0f, 3.0f}}),
    icon_line({{3.0f, 5.5f}, {17.0f, 5.5f}}),
    icon_line({{3.0f, 14.5f}, {17.0f, 14.5f}}),
    icon_line({{3.0f, 17.0f}, {17.0f, 17.0f}}),
};
// Short pieces of text line level with the object's middle. With the square of kPartWrapobject,
// which spans 7.5 to 12.5, they leave 2 units free on either side.
constexpr Shape kPartWrapsides[] = {
    icon_line({{3.0f, 10.0f}, {5.5f, 10.0f}}),
    icon_line({{14.5f, 10.0f}, {17.0f, 10.0f}}),
};
// The frame of the fitting icons, 14 wide and 10 high, centred on the grid. It is the first part
// in their drawings, so the content comes on top of it; content bigger or smaller than this box is
// what each icon shows.
constexpr Shape kPartFitframe[] = {
    icon_rect(3.0f, 5.0f, 17.0f, 15.0f),
};
// The horizontal guides stop at x = 14 while the vertical ones run the full height to y = 18. This
// leaves the right side of the grid to the lock or the bolt that "guides-lock" and "guides-smart"
// add.
constexpr Shape kPartGuides[] = {
    icon_line({{6.0f, 2.0f}, {6.0f, 18.0f}}),
    icon_line({{10.0f, 2.0f}, {10.0f, 18.0f}}),
    icon_line({{2.0f, 7.0f}, {14.0f, 7.0f}}),
    icon_line({{2.0f, 12.0f}, {14.0f, 12.0f}}),
};
// A dashed square from 3 to 15, written dash by dash because a Line is unbroken. It runs clockwise
// from the top left corner with 4 dashes to a side: 1.8 drawn and 1.2 empty make 3, and 4 times 3
// is the side of 12. Changing the side or the pitch means recomputing the 16 entries.
constexpr Shape kPartDashes[] = {
    icon_width(icon_line({{3.0f, 3.0f}, {4.8f, 3.0f}}), 1.0f),
    icon_width(icon_line({{6.0f, 3.0f}, {7.8f, 3.0f}}), 1.0f),
    icon_width(icon_line({{9.0f, 3.0f}, {10.8f, 3.0f}}), 1.0f),
    icon_width(icon_line({{12.0f, 3.0f}, {13.8f, 3.0f}}), 1.0f),
    icon_width(icon_line({{15.0f, 3.0f}, {15.0f, 4.8f}}), 1.0f),
    icon_width(icon_line({{15.0f, 6.0f}, {15.0f, 7.8f}}), 1.0f),
    icon_width(icon_line({{15.0f, 9.0f}, {15.0f, 10.8f}}), 1.0f),
    icon_width(icon_line({{15.0f, 12.0f}, {15.0f, 13.8f}}), 1.0f),
    icon_width(icon_line({{15.0f, 15.0f}, {13.2f, 15.0f}}), 1.0f),
    icon_width(icon_line({{12.0f, 15.0f}, {10.2f, 15.0f}}), 1.0f),
    icon_width(icon_line({{9.0f, 15.0f}, {7.2f, 15.0f}}), 1.0f),
    icon_width(icon_line({{6.0f, 15.0f}, {4.2f, 15.0f}}), 1.0f),
    icon_width(icon_line({{3.0f, 15.0f}, {3.0f, 13.2f}}), 1.0f),
    icon_width(icon_line({{3.0f, 12.0f}, {3.0f, 10.2f}}), 1.0f),
    icon_width(icon_line({{3.0f, 9.0f}, {3.0f, 7.2f}}), 1.0f),
    icon_width(icon_line({{3.0f, 6.0f}, {3.0f, 4.2f}}), 1.0f),
};

// The tool icons.
constexpr Shape kToolSelection[] = {icon_arrow(true)};
// A Drawing names the tables that make up the picture, in the order they are drawn. Most simple
// icons have one table; shared parts come in as further ones, up to three in the wrap icons.
constexpr Drawing kDrawingToolSelection{{kToolSelection}};
// The same figure as the selection arrow, filled instead of outlined; the flag is the whole
// difference between the two icons.
constexpr Shape kToolDirect[] = {icon_arrow(false)};
constexpr Drawing kDrawingToolDirect{{kToolDirect}};
// The outline cuts the top right corner from (12, 3) to (15, 6), and the second line adds the two
// inner edges through (12, 6) that turn the cut into a folded corner. The separate bar at x = 2 is
// as high as the page.
constexpr Shape kToolPage[] = {
    icon_closed({{5.0f, 3.0f}, {12.0f, 3.0f}, {15.0f, 6.0f}, {15.0f, 17.0f}, {5.0f, 17.0f}}),
    icon_line({{12.0f, 3.0f}, {12.0f, 6.0f}, {15.0f, 6.0f}}), icon_line({{2.0f, 17.0f}, {2.0f, 3.0f}})};
constexpr Drawing kDrawingToolPage{{kToolPage}};
// Two boxes leave a gap from x = 7 to x = 13, and a double arrow centred at x = 10 points at both.
// The heads reach 8 and 12, half a unit beyond the shaft at each end.
constexpr Shape kToolGap[] = {icon_rect(2.0f, 4.0f, 7.0f, 16.0f), icon_rect(13.0f, 4.0f, 18.0f, 16.0f),
                              icon_line({{8.5f, 10.0f}, {11.5f, 10.0f}}),
                              icon_line({{9.5f, 8.5f}, {8.0f, 10.0f}, {9.5f, 11.5f}}),
                              icon_line({{10.5f, 8.5f}, {12.0f, 10.0f}, {10.5f, 11.5f}})};
constexpr Drawing kDrawingToolGap{{kToolGap}};
// An arrow pointing down into a box: it starts above the box's top edge at y = 6 and its tip lies
// 5 units below that edge. "tool-placer" shows this same drawing.
constexpr Shape kToolCollector[] = {icon_rect(3.0f, 6.0f, 17.0f, 16.0f),
                                    icon_line({{10.0f, 2.0f}, {10.0f, 11.0f}}),
                                    icon_line({{7.0f, 8.0f}, {10.0f, 11.0f}, {13.0f, 8.0f}})};
constexpr Drawing kDrawingToolCollector{{kToolCollector}};
// The letter is built from strokes, with two short serifs hanging from the bar, so unlike the text
// icons it does not depend on a font.
constexpr Shape kToolType[] = {
    icon_line({{4.0f, 4.0f}, {16.0f, 4.0f}}), icon_line({{10.0f, 4.0f}, {10.0f, 17.0f}}),
    icon_line({{7.5f, 17.0f}, {12.5f, 17.0f}}), icon_line({{4.0f, 4.0f}, {4.0f, 6.0f}}),
    icon_line({{16.0f, 4.0f}, {16.0f, 6.0f}})};
constexpr Drawing kDrawingToolType{{kToolType}};
// A small T whose stem ends above a bent path. The entry "tool-type-vertical" points here too, so
// a change to this table shows up in both tools.
constexpr Shape kToolTypePath[] = {icon_line({{3.0f, 15.0f}, {7.0f, 11.0f}, {13.0f, 14.0f}, {17.0f, 9.0f}}),
                                   icon_line({{6.0f, 3.0f}, {14.0f, 3.0f}}),
                                   icon_line({{10.0f, 3.0f}, {10.0f, 10.0f}})};
constexpr Drawing kDrawingToolTypePath{{kToolTypePath}};
constexpr Shape kToolLine[] = {icon_line({{4.0f, 16.0f}, {16.0f, 4.0f}})};
constexpr Drawing kDrawingToolLine{{kToolLine}};
// The nib on its own is already the whole pen icon. "tool-anchor" uses it as well, and the add and
// delete variants set their sign beside it, so edits to kPartNib reach four tools.
constexpr Drawing kDrawingToolPen{{kPartNib}};
// A plus centred on (17, 3) with arms of 2 units, in the top right corner. It starts at x = 15,
// just right of the nib's widest point at 14.5.
constexpr Shape kToolPenAdd[] = {icon_line({{15.0f, 3.0f}, {19.0f, 3.0f}}),
                                 icon_line({{17.0f, 1.0f}, {17.0f, 5.0f}})};
constexpr Drawing kDrawingToolPenAdd{{kPartNib, kToolPenAdd}};
// The horizontal stroke of kToolPenAdd without the vertical one, at the same place, so that the
// sign does not shift when the two icons stand side by side.
constexpr Shape kToolPenDelete[] = {icon_line({{15.0f, 3.0f}, {19.0f, 3.0f}})};
constexpr Drawing kDrawingToolPenDelete{{kPartNib, kToolPenDelete}};
// Shown for three tools: the entries "tool-pencil", "tool-smooth" and "tool-erase" share this
// drawing. Giving one of them its own picture needs a new table and a change of its entry.
constexpr Shape kToolPencil[] = {
    icon_closed({{4.0f, 16.0f}, {5.0f, 12.0f}, {14.0f, 3.0f}, {17.0f, 6.0f}, {8.0f, 15.0f}}),
    icon_line({{12.0f, 5.0f}, {15.0f, 8.0f}})};
constexpr Drawing kDrawingToolPencil{{kToolPencil}};
// Repeats the rectangle of kToolRect, with the cross added as the second part. The two tables are
// separate, so a change of proportion has to be made in both to keep frame and shape alike.
constexpr Shape kToolRectFrame[] = {icon_rect(3.0f, 4.0f, 17.0f, 16.0f)};
constexpr Drawing kDrawingToolRectFrame{{kToolRectFrame, kPartCross}};
constexpr Shape kToolEllipseFrame[] = {icon_ellipse(7.0f, 6.0f)};
constexpr Drawing kDrawingToolEllipseFrame{{kToolEllipseFrame, kPartCross}};
// A pentagon mirrored about x = 10: the points at 17 and 14.5 answer those at 3 and 5.5. The same
// five points stand in kToolPolygon, which is drawn without the cross.
constexpr Shape kToolPolygonFrame[] = {
    icon_closed({{10.0f, 3.0f}, {17.0f, 8.0f}, {14.5f, 16.5f}, {5.5f, 16.5f}, {3.0f, 8.0f}})};
constexpr Drawing kDrawingToolPolygonFrame{{kToolPolygonFrame, kPartCross}};
// Also used for the "screen-normal" entry, which has no drawing of its own; reshaping this tool
// icon changes that control as well.
constexpr Shape kToolRect[] = {icon_rect(3.0f, 4.0f, 17.0f, 16.0f)};
constexpr Drawing kDrawingToolRect{{kToolRect}};
constexpr Shape kToolEllipse[] = {icon_ellipse(7.0f, 6.0f)};
constexpr Drawing kDrawingToolEllipse{{kToolEllipse}};
constexpr Shape kToolPolygon[] = {
    icon_closed({{10.0f, 3.0f}, {17.0f, 8.0f}, {14.5f, 16.5f}, {5.5f, 16.5f}, {3.0f, 8.0f}})};
constexpr Drawing kDrawingToolPolygon{{kToolPolygon}};
// Each blade starts exactly on the edge of its ring: from (6, 14.5) to (7.5, 12.5) is 1.5 across
// and 2 up, which is a distance of 2.5, the radius. The blades cross and end above the opposite
// ring. Moving a ring means moving its blade's first point.
constexpr Shape kToolScissors[] = {icon_circle(6.0f, 14.5f, 2.5f), icon_circle(14.0f, 14.5f, 2.5f),
                                   icon_line({{7.5f, 12.5f}, {14.0f, 3.0f}}),
                                   icon_line({{12.5f, 12.5f}, {6.0f, 3.0f}})};
constexpr Drawing kDrawingToolScissors{{kToolScissors}};
// The filled handles are 2.4 units wide and centred on two corners of the box: 2.8 to 5.2 around
// 4, and 11.8 to 14.2 around 13. The arrow leaves the lower right handle towards the grid's
// corner.
constexpr Shape kToolFreeTransform[] = {
    icon_rect(4.0f, 4.0f, 13.0f, 13.0f), icon_frect(2.8f, 2.8f, 5.2f, 5.2f),
    icon_frect(11.8f, 11.8f, 14.2f, 14.2f), icon_line({{14.0f, 14.0f}, {18.0f, 18.0f}}),
    icon_line({{15.0f, 18.0f}, {18.0f, 18.0f}, {18.0f, 15.0f}})};
constexpr Drawing kDrawingToolFreeTransform{{kToolFreeTransform}};
// The arc's curve comes from its kind, and only the arrowhead has coordinates here. The two belong
// together: if the arc is drawn differently, these three points no longer sit at its end.
constexpr Shape kToolRotate[] = {icon_arc(ShapeKind::ToolArc),
                                 icon_line({{13.0f, 4.0f}, {15.5f, 6.0f}, {16.5f, 2.8f}})};
constexpr Drawing kDrawingToolRotate{{kToolRotate}};
// The faded large square comes first so that the small one covers it along the shared left and
// bottom edges. Both have their corner at (3, 17), which reads as the fixed point, and the arrow
// runs outwards from the small square's opposite corner (10, 10).
constexpr Shape kToolScale[] = {
    icon_faded(icon_width(icon_rect(3.0f, 3.0f, 17.0f, 17.0f), 1.0f)), icon_rect(3.0f, 10.0f, 10.0f, 17.0f),
    icon_line({{10.0f, 10.0f}, {15.0f, 5.0f}}), icon_line({{11.5f, 5.0f}, {15.0f, 5.0f}, {15.0f, 8.5f}})};
constexpr Drawing kDrawingToolScale{{kToolScale}};
// The faded rectangle is the shape before shearing and the outline the shape after it: the base
// stays at x 3 to 13 while the top moves 4 units right, to 7 to 17. The arrow above shows the
// direction.
constexpr Shape kToolShear[] = {icon_faded(icon_width(icon_rect(3.0f, 8.0f, 13.0f, 17.0f), 1.0f)),
                                icon_closed({{7.0f, 8.0f}, {17.0f, 8.0f}, {13.0f, 17.0f}, {3.0f, 17.0f}}),
                                icon_line({{7.0f, 4.0f}, {16.0f, 4.0f}}),
                                icon_line({{13.5f, 2.0f}, {16.0f, 4.0f}, {13.5f, 6.0f}})};
constexpr Drawing kDrawingToolShear{{kToolShear}};
// Six stripes, each 2.33 wide, fill the frame: 3 + 6 × 2.33 = 16.98, and the outline drawn last
// hides the small remainder at 17. The factors rise from 30/255 × 1.2, about 0.14, to 205/255 ×
// 1.2, about 0.96, so none exceeds 1 and none is cut off at full strength. "tool-gradient-feather"
// shares the drawing.
constexpr Shape kToolGradient[] = {
    icon_stripe(3.0f + 2.33f * 0, 4.0f, 3.0f + 2.33f * 1, 16.0f, (30.0f + 35.0f * 0) / 255.0f * 1.2f),
    icon_stripe(3.0f + 2.33f * 1, 4.0f, 3.0f + 2.33f * 2, 16.0f, (30.0f + 35.0f * 1) / 255.0f * 1.2f),
    icon_stripe(3.0f + 2.33f * 2, 4.0f, 3.0f + 2.33f * 3, 16.0f, (30.0f + 35.0f * 2) / 255.0f * 1.2f),
    icon_stripe(3.0f + 2.33f * 3, 4.0f, 3.0f + 2.33f * 4, 16.0f, (30.0f + 35.0f * 3) / 255.0f * 1.2f),
    icon_stripe(3.0f + 2.33f * 4, 4.0f, 3.0f + 2.33f * 5, 16.0f, (30.0f + 35.0f * 4) / 255.0f * 1.2f),
    icon_stripe(3.0f + 2.33f * 5, 4.0f, 3.0f + 2.33f * 6, 16.0f, (30.0f + 35.0f * 5) / 255.0f * 1.2f),
    icon_rect(3.0f, 4.0f, 17.0f, 16.0f)};
constexpr Drawing kDrawingToolGradient{{kToolGradient}};
// The lower right corner is cut from (16, 13) to (11, 17). The panel's note icon has a similar
// outline but also draws the fold.
constexpr Shape kToolNote[] = {
    icon_closed({{4.0f, 3.0f}, {16.0f, 3.0f}, {16.0f, 13.0f}, {11.0f, 17.0f}, {4.0f, 17.0f}}),
    icon_line({{7.0f, 7.0f}, {13.0f, 7.0f}}), icon_line({{7.0f, 10.0f}, {13.0f, 10.0f}})};
constexpr Drawing kDrawingToolNote{{kToolNote}};
// A slanted tube, a collar across it and a bulb at the top right. "tool-color-theme" points at the
// same drawing.
constexpr Shape kToolEyedropper[] = {
    icon_closed({{3.0f, 17.0f}, {3.5f, 14.5f}, {11.0f, 7.0f}, {13.0f, 9.0f}, {5.5f, 16.5f}}),
    icon_line({{11.0f, 5.0f}, {15.0f, 9.0f}}),
    icon_closed({{12.5f, 6.5f}, {15.0f, 3.0f}, {17.0f, 5.0f}, {13.5f, 7.5f}})};
constexpr Drawing kDrawingToolEyedropper{{kToolEyedropper}};
// The ruler lies along the diagonal, and its ticks start on its upper left edge, where x + y = 15:
// (4, 11), (6.5, 8.5), (9, 6) and (11.5, 3.5), in steps of 2.5. Each tick runs 1.5 units inwards
// in both directions, at right angles to the edge.
constexpr Shape kToolMeasure[] = {
    icon_closed({{2.0f, 13.0f}, {13.0f, 2.0f}, {18.0f, 7.0f}, {7.0f, 18.0f}}),
    icon_line({{4.0f, 11.0f}, {5.5f, 12.5f}}), icon_line({{6.5f, 8.5f}, {8.0f, 10.0f}}),
    icon_line({{9.0f, 6.0f}, {10.5f, 7.5f}}), icon_line({{11.5f, 3.5f}, {13.0f, 5.0f}})};
constexpr Drawing kDrawingToolMeasure{{kToolMeasure}};
// Four strokes make the fingers and one open path the thumb and palm. The path begins at the foot
// of the first finger, (6, 11), and ends at the foot of the last, (13.5, 10.5); it stays open
// because closing it would draw a line across the fingers' feet.
constexpr Shape kToolHand[] = {
    icon_line({{6.0f, 11.0f}, {6.0f, 5.0f}}), icon_line({{8.5f, 10.0f}, {8.5f, 3.5f}}),
    icon_line({{11.0f, 10.0f}, {11.0f, 4.0f}}), icon_line({{13.5f, 10.5f}, {13.5f, 6.0f}}),
    icon_line({{6.0f, 11.0f},
               {4.0f, 9.0f},
               {3.0f, 10.0f},
               {6.5f, 16.5f},
               {13.5f, 17.5f},
               {15.0f, 13.0f},
               {13.5f, 10.5f}})};
constexpr Drawing kDrawingToolHand{{kToolHand}};
// The handle starts at (12.5, 12.5), about 5.66 units from the lens's centre. That is just outside
// the radius of 5.5 but inside the ring's stroke, so the two join. Its width of 2 sets it apart
// from the lighter "search" icon.
constexpr Shape kToolZoom[] = {icon_circle(8.5f, 8.5f, 5.5f),
                               icon_width(icon_line({{12.5f, 12.5f}, {17.5f, 17.5f}}), 2.0f)};
constexpr Drawing kDrawingToolZoom{{kToolZoom}};

// The panel icons.
constexpr Shape kPanelProperties[] = {
    icon_line({{3.0f, 5.0f}, {17.0f, 5.0f}}),   icon_line({{3.0f, 10.0f}, {17.0f, 10.0f}}),
    icon_line({{3.0f, 15.0f}, {17.0f, 15.0f}}), icon_fcircle(7.0f, 5.0f, 1.6f),
    icon_fcircle(13.0f, 10.0f, 1.6f),           icon_fcircle(9.0f, 15.0f, 1.6f)};
// Three slider tracks with knobs at x = 7, 13 and 9. The differing positions are what make them
// read as settings and not as a list or the "menu" icon.
constexpr Drawing kDrawingPanelProperties{{kPanelProperties}};
// Three pages of which the lower one is 8 × 5 turned the other way round in proportion: 6 wide and
// 5 high against 6 wide and 8 high above.
constexpr Shape kPanelPages[] = {icon_rect(3.0f, 3.0f, 9.0f, 11.0f), icon_rect(11.0f, 3.0f, 17.0f, 11.0f),
                                 icon_rect(7.0f, 13.0f, 13.0f, 18.0f)};
constexpr Drawing kDrawingPanelPages{{kPanelPages}};
// Only the top sheet is a closed diamond; the two beneath show their front edges alone, as the
// sheet above would hide the rest. The sheets are 3.5 units apart: their side corners lie at y =
// 7, 10.5 and 14.
constexpr Shape kPanelLayers[] = {icon_closed({{10.0f, 3.0f}, {18.0f, 7.0f}, {10.0f, 11.0f}, {2.0f, 7.0f}}),
                                  icon_line({{2.0f, 10.5f}, {10.0f, 14.5f}, {18.0f, 10.5f}}),
                                  icon_line({{2.0f, 14.0f}, {10.0f, 18.0f}, {18.0f, 14.0f}})};
constexpr Drawing kDrawingPanelLayers{{kPanelLayers}};
// The widths are the subject of this icon, so each line sets its own: 0.8, 1.6 and 2.8 units.
constexpr Shape kPanelStroke[] = {icon_width(icon_line({{3.0f, 5.0f}, {17.0f, 5.0f}}), 0.8f),
                                  icon_width(icon_line({{3.0f, 9.5f}, {17.0f, 9.5f}}), 1.6f),
                                  icon_width(icon_line({{3.0f, 15.0f}, {17.0f, 15.0f}}), 2.8f)};
constexpr Drawing kDrawingPanelStroke{{kPanelStroke}};
// Filled and outlined squares alternate diagonally. The outlined ones look slightly larger than 6
// units, because half of their stroke lies outside the corners given.
constexpr Shape kPanelSwatches[] = {icon_frect(3.0f, 3.0f, 9.0f, 9.0f), icon_rect(11.0f, 3.0f, 17.0f, 9.0f),
                                    icon_rect(3.0f, 11.0f, 9.0f, 17.0f),
                                    icon_frect(11.0f, 11.0f, 17.0f, 17.0f)};
constexpr Drawing kDrawingPanelSwatches{{kPanelSwatches}};
// Three circles of one size overlap around the middle. They are outlines, so the crossings stay
// visible whatever the drawing order.
constexpr Shape kPanelColor[] = {icon_circle(7.5f, 8.0f, 4.5f), icon_circle(12.5f, 8.0f, 4.5f),
                                 icon_circle(10.0f, 12.5f, 4.5f)};
constexpr Drawing kDrawingPanelColor{{kPanelColor}};
// The letters come from the interface font, not from strokes. The related "fx" icon sets the same
// text one unit further left, to make room for its menu mark.
constexpr Shape kPanelEffects[] = {icon_text("fx", 10.0f, 10.0f, 11.0f)};
constexpr Drawing kDrawingPanelEffects{{kPanelEffects}};
// The pilcrow sign is written as an escape, so the literal does not depend on how the source is
// saved. It is centred at x = 8 instead of 10 because the style lines take the right side.
constexpr Shape kPanelPstyles[] = {icon_text("\u00b6", 8.0f, 10.0f, 13.0f)};
constexpr Drawing kDrawingPanelPstyles{{kPanelPstyles, kPartStylelines}};
constexpr Shape kPanelCstyles[] = {icon_text("A", 8.0f, 10.0f, 13.0f)};
constexpr Drawing kDrawingPanelCstyles{{kPanelCstyles, kPartStylelines}};
// Larger than the style icons' letter and alone on the grid. The y of 10.5 moves the text box half
// a unit below the centre; "panel-paragraph" and "format-text" use the same size and place, so the
// three line up.
constexpr Shape kPanelCharacter[] = {icon_text("A", 10.0f, 10.5f, 15.0f)};
constexpr Drawing kDrawingPanelCharacter{{kPanelCharacter}};
constexpr Shape kPanelParagraph[] = {icon_text("\u00b6", 10.0f, 10.5f, 15.0f)};
constexpr Drawing kDrawingPanelParagraph{{kPanelParagraph}};
// Close to "wrap-bbox" but with its own numbers: a 6 by 6 object and a single text line above and
// below. Changing the shared wrap parts does not affect this panel icon.
constexpr Shape kPanelWrap[] = {
    icon_frect(7.0f, 7.0f, 13.0f, 13.0f), icon_line({{3.0f, 3.0f}, {17.0f, 3.0f}}),
    icon_line({{3.0f, 17.0f}, {17.0f, 17.0f}}), icon_line({{3.0f, 10.0f}, {5.0f, 10.0f}}),
    icon_line({{15.0f, 10.0f}, {17.0f, 10.0f}})};
constexpr Drawing kDrawingPanelWrap{{kPanelWrap}};
// The filled band is the header row, and the outline and grid lines go over it. The column line
// runs through the band too, which does not show in an opaque colour because both have the same
// one.
constexpr Shape kPanelTable[] = {icon_frect(3.0f, 3.0f, 17.0f, 7.5f), icon_rect(3.0f, 3.0f, 17.0f, 17.0f),
                                 icon_line({{3.0f, 12.0f}, {17.0f, 12.0f}}),
                                 icon_line({{10.0f, 3.0f}, {10.0f, 17.0f}})};
constexpr Drawing kDrawingPanelTable{{kPanelTable}};
// Bars 10 and 6 units long start at x = 5, 2 units clear of the line they are aligned to. The
// "objalign-" icons differ in that their bars touch or cross the line.
constexpr Shape kPanelAlign[] = {icon_line({{3.0f, 3.0f}, {3.0f, 17.0f}}),
                                 icon_frect(5.0f, 5.0f, 15.0f, 9.0f), icon_frect(5.0f, 11.0f, 11.0f, 15.0f)};
constexpr Drawing kDrawingPanelAlign{{kPanelAlign}};
// The first outline is the longest point list in the catalogue, so Shape::points must keep room
// for at least 10 points. It goes round the outside of the link's left half and back along its
// inside, which gives the band a visible thickness.
constexpr Shape kPanelLinks[] = {icon_closed({{3.0f, 10.0f},
                                              {6.0f, 7.0f},
                                              {10.0f, 7.0f},
                                              {10.0f, 9.0f},
                                              {6.5f, 9.0f},
                                              {5.0f, 10.0f},
                                              {6.5f, 11.0f},
                                              {10.0f, 11.0f},
                                              {10.0f, 13.0f},
                                              {6.0f, 13.0f}}),
                                 icon_closed({{17.0f, 10.0f}, {14.0f, 7.0f}, {10.0f, 7.0f}}),
                                 icon_line({{8.0f, 10.0f}, {12.0f, 10.0f}}),
                                 icon_line({{17.0f, 10.0f}, {14.0f, 13.0f}, {10.0f, 13.0f}})};
constexpr Drawing kDrawingPanelLinks{{kPanelLinks}};
// Ring and letter are separate shapes: the ring is centred at y = 10 and the text box at 10.5, so
// each can be adjusted without the other.
constexpr Shape kPanelInfo[] = {icon_circle(10.0f, 10.0f, 7.0f), icon_text("i", 10.0f, 10.5f, 11.0f)};
constexpr Drawing kDrawingPanelInfo{{kPanelInfo}};
// The same ring as the info icon with a tick inside; keeping centre and radius equal makes the two
// panels match in size.
constexpr Shape kPanelPreflight[] = {icon_circle(10.0f, 10.0f, 7.0f),
                                     icon_line({{6.5f, 10.0f}, {9.0f, 12.5f}, {13.5f, 7.5f}})};
constexpr Drawing kDrawingPanelPreflight{{kPanelPreflight}};
// Two 10 by 10 outlines shifted by 4 units in both directions. Neither hides the other, unlike the
// filled squares of "pf-add", which have the same corners.
constexpr Shape kPanelAttributes[] = {icon_rect(3.0f, 3.0f, 13.0f, 13.0f),
                                      icon_rect(7.0f, 7.0f, 17.0f, 17.0f)};
constexpr Drawing kDrawingPanelAttributes{{kPanelAttributes}};
constexpr Shape kPanelConditions[] = {
    icon_line({{3.0f, 6.0f}, {17.0f, 6.0f}}), icon_line({{3.0f, 10.0f}, {17.0f, 10.0f}}),
    icon_line({{3.0f, 14.0f}, {11.0f, 14.0f}}), icon_line({{3.0f, 16.5f}, {11.0f, 16.5f}})};
constexpr Drawing kDrawingPanelConditions{{kPanelConditions}};
// Adds the fold that "tool-note" leaves out: the line through (12, 13) joins the two ends of the
// cut corner, (16, 13) and (12, 17).
constexpr Shape kPanelNotes[] = {
    icon_closed({{4.0f, 3.0f}, {16.0f, 3.0f}, {16.0f, 13.0f}, {12.0f, 17.0f}, {4.0f, 17.0f}}),
    icon_line({{16.0f, 13.0f}, {12.0f, 13.0f}, {12.0f, 17.0f}})};
constexpr Drawing kDrawingPanelNotes{{kPanelNotes}};
// Two upright books of different height and a leaning one. The leaning book is an open path
// without its left side, so no fourth edge is drawn next to the upright book at x = 12.
constexpr Shape kPanelLibrary[] = {icon_rect(3.0f, 4.0f, 7.0f, 16.0f), icon_rect(8.0f, 6.0f, 12.0f, 16.0f),
                                   icon_line({{13.0f, 6.5f}, {17.0f, 5.0f}, {17.5f, 15.5f}, {13.5f, 16.5f}})};
constexpr Drawing kDrawingPanelLibrary{{kPanelLibrary}};
// The two halves are one figure turned half a circle about the centre: every point (x, y) of the
// first answers (20 - x, 20 - y) in the second, for example (7, 6) and (13, 14). Move points in
// pairs to keep the symmetry. The last line joins the halves.
constexpr Shape kPanelHyperlinks[] = {icon_closed({{3.0f, 10.0f},
                                                   {7.0f, 6.0f},
                                                   {10.0f, 6.0f},
                                                   {7.0f, 9.0f},
                                                   {6.0f, 11.0f},
                                                   {7.0f, 13.0f},
                                                   {5.0f, 14.0f}}),
                                      icon_closed({{17.0f, 10.0f},
                                                   {13.0f, 14.0f},
                                                   {10.0f, 14.0f},
                                                   {13.0f, 11.0f},
                                                   {14.0f, 9.0f},
                                                   {13.0f, 7.0f},
                                                   {15.0f, 6.0f}}),
                                      icon_line({{8.0f, 12.0f}, {12.0f, 8.0f}})};
constexpr Drawing kDrawingPanelHyperlinks{{kPanelHyperlinks}};
// The notch at the bottom is the single point (10, 13) between the two tails at y = 17.
constexpr Shape kPanelBookmarks[] = {
    icon_closed({{6.0f, 3.0f}, {14.0f, 3.0f}, {14.0f, 17.0f}, {10.0f, 13.0f}, {6.0f, 17.0f}})};
constexpr Drawing kDrawingPanelBookmarks{{kPanelBookmarks}};
constexpr Shape kPanelArticles[] = {icon_rect(3.0f, 3.0f, 11.0f, 8.0f), icon_rect(3.0f, 12.0f, 11.0f, 17.0f),
                                    icon_line({{14.0f, 5.5f}, {17.0f, 5.5f}}),
                                    icon_line({{14.0f, 14.5f}, {17.0f, 14.5f}})};
constexpr Drawing kDrawingPanelArticles{{kPanelArticles}};
// Two angle brackets and a slash drawn as strokes, so the icon does not depend on how the font
// shapes these characters.
constexpr Shape kPanelTags[] = {icon_line({{7.0f, 5.0f}, {3.0f, 10.0f}, {7.0f, 15.0f}}),
                                icon_line({{13.0f, 5.0f}, {17.0f, 10.0f}, {13.0f, 15.0f}}),
                                icon_line({{11.0f, 4.0f}, {9.0f, 16.0f}})};
constexpr Drawing kDrawingPanelTags{{kPanelTags}};
// A page with a heading rule and a pair of hooks around a slash. All strokes are 1.2 units, a
// little lighter than usual, and a new stroke has to be given that width explicitly to match.
constexpr Shape kPanelDatamerge[] = {
    icon_width(icon_rect(3.0f, 2.0f, 17.0f, 18.0f), 1.2f),
    icon_width(icon_line({{3.0f, 6.0f}, {17.0f, 6.0f}}), 1.2f),
    icon_width(icon_line({{6.5f, 10.0f}, {8.5f, 13.5f}, {6.5f, 13.5f}}), 1.2f),
    icon_width(icon_line({{13.5f, 10.0f}, {11.5f, 13.5f}, {13.5f, 13.5f}}), 1.2f),
    icon_width(icon_line({{9.2f, 15.0f}, {11.0f, 9.0f}}), 1.2f)};
constexpr Drawing kDrawingPanelDatamerge{{kPanelDatamerge}};
// The dots sit on the four corners and on the centre, which is the corners' midpoint: (4 + 16) / 2
// = 10. A change of the box has to move the dots with it.
constexpr Shape kPanelTransform[] = {icon_rect(4.0f, 4.0f, 16.0f, 16.0f), icon_fcircle(4.0f, 4.0f, 1.4f),
                                     icon_fcircle(16.0f, 4.0f, 1.4f),     icon_fcircle(4.0f, 16.0f, 1.4f),
                                     icon_fcircle(16.0f, 16.0f, 1.4f),    icon_fcircle(10.0f, 10.0f, 1.4f)};
constexpr Drawing kDrawingPanelTransform{{kPanelTransform}};
// Seven stripes of 2 units fill x 3 to 17 exactly, so no outline is needed to tidy the end. The
// strength rises from 0.15 by 0.14 a stripe to 0.15 + 6 × 0.14 = 0.99, just under the icon's full
// colour.
constexpr Shape kPanelGradient[] = {
    icon_stripe(3.0f + 2.0f * 0, 5.0f, 5.0f + 2.0f * 0, 15.0f, 0.15f + 0.14f * 0),
    icon_stripe(3.0f + 2.0f * 1, 5.0f, 5.0f + 2.0f * 1, 15.0f, 0.15f + 0.14f * 1),
    icon_stripe(3.0f + 2.0f * 2, 5.0f, 5.0f + 2.0f * 2, 15.0f, 0.15f + 0.14f * 2),
    icon_stripe(3.0f + 2.0f * 3, 5.0f, 5.0f + 2.0f * 3, 15.0f, 0.15f + 0.14f * 3),
    icon_stripe(3.0f + 2.0f * 4, 5.0f, 5.0f + 2.0f * 4, 15.0f, 0.15f + 0.14f * 4),
    icon_stripe(3.0f + 2.0f * 5, 5.0f, 5.0f + 2.0f * 5, 15.0f, 0.15f + 0.14f * 5),
    icon_stripe(3.0f + 2.0f * 6, 5.0f, 5.0f + 2.0f * 6, 15.0f, 0.15f + 0.14f * 6)};
constexpr Drawing kDrawingPanelGradient{{kPanelGradient}};
constexpr Shape kPanelTextFrame[] = {icon_rect(3.0f, 4.0f, 17.0f, 16.0f), icon_text("T", 10.0f, 10.0f, 9.0f)};
constexpr Drawing kDrawingPanelTextFrame{{kPanelTextFrame}};

// The icons of commands and controls: text and paragraph alignment, object alignment.
constexpr Shape kAlignLeft[] = {
    icon_line({{3.0f, 4.5f}, {14.0f, 4.5f}}), icon_line({{3.0f, 8.2f}, {17.0f, 8.2f}}),
    icon_line({{3.0f, 11.9f}, {12.0f, 11.9f}}), icon_line({{3.0f, 15.6f}, {16.0f, 15.6f}})};
constexpr Drawing kDrawingAlignLeft{{kAlignLeft}};
// The mirror image of the left-aligned lines about x = 10: 3 to 14 becomes 6 to 17, and 3 to 12
// becomes 8 to 17. It is written out instead of using Transform::MirrorX, so a change on one side
// has to be repeated on the other.
constexpr Shape kAlignRight[] = {
    icon_line({{6.0f, 4.5f}, {17.0f, 4.5f}}), icon_line({{3.0f, 8.2f}, {17.0f, 8.2f}}),
    icon_line({{8.0f, 11.9f}, {17.0f, 11.9f}}), icon_line({{4.0f, 15.6f}, {17.0f, 15.6f}})};
constexpr Drawing kDrawingAlignRight{{kAlignRight}};
// Keeps the line lengths of the left and right versions, 11, 14, 9 and 13 units, and centres each
// on x = 10, so that switching between the three seems to slide the lines.
constexpr Shape kAlignCenter[] = {
    icon_line({{4.5f, 4.5f}, {15.5f, 4.5f}}), icon_line({{3.0f, 8.2f}, {17.0f, 8.2f}}),
    icon_line({{5.5f, 11.9f}, {14.5f, 11.9f}}), icon_line({{3.5f, 15.6f}, {16.5f, 15.6f}})};
constexpr Drawing kDrawingAlignCenter{{kAlignCenter}};
// The last line ends at 16 and the others at 17. This single unit is the whole difference from
// "align-justify-all", whose last line is full as well.
constexpr Shape kAlignJustify[] = {
    icon_line({{3.0f, 4.5f}, {17.0f, 4.5f}}), icon_line({{3.0f, 8.2f}, {17.0f, 8.2f}}),
    icon_line({{3.0f, 11.9f}, {17.0f, 11.9f}}), icon_line({{3.0f, 15.6f}, {16.0f, 15.6f}})};
constexpr Drawing kDrawingAlignJustify{{kAlignJustify}};
constexpr Shape kAlignJustifyAll[] = {
    icon_line({{3.0f, 4.5f}, {17.0f, 4.5f}}), icon_line({{3.0f, 8.2f}, {17.0f, 8.2f}}),
    icon_line({{3.0f, 11.9f}, {17.0f, 11.9f}}), icon_line({{3.0f, 15.6f}, {17.0f, 15.6f}})};
constexpr Drawing kDrawingAlignJustifyAll{{kAlignJustifyAll}};
// The paragraph set has five lines, 3 units apart, with a 1.1 stroke to keep them distinct in the
// closer spacing. The first is full width and the others end at different places.
constexpr Shape kPalignLeft[] = {icon_width(icon_line({{3.0f, 4.0f}, {17.0f, 4.0f}}), 1.1f),
                                 icon_width(icon_line({{3.0f, 7.0f}, {14.0f, 7.0f}}), 1.1f),
                                 icon_width(icon_line({{3.0f, 10.0f}, {16.0f, 10.0f}}), 1.1f),
                                 icon_width(icon_line({{3.0f, 13.0f}, {13.0f, 13.0f}}), 1.1f),
                                 icon_width(icon_line({{3.0f, 16.0f}, {15.0f, 16.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignLeft{{kPalignLeft}};
// Mirrors kPalignLeft about x = 10 line by line: an end at 14 becomes a start at 6, an end at 13 a
// start at 7.
constexpr Shape kPalignRight[] = {icon_width(icon_line({{3.0f, 4.0f}, {17.0f, 4.0f}}), 1.1f),
                                  icon_width(icon_line({{6.0f, 7.0f}, {17.0f, 7.0f}}), 1.1f),
                                  icon_width(icon_line({{4.0f, 10.0f}, {17.0f, 10.0f}}), 1.1f),
                                  icon_width(icon_line({{7.0f, 13.0f}, {17.0f, 13.0f}}), 1.1f),
                                  icon_width(icon_line({{5.0f, 16.0f}, {17.0f, 16.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignRight{{kPalignRight}};
constexpr Shape kPalignCenter[] = {icon_width(icon_line({{3.0f, 4.0f}, {17.0f, 4.0f}}), 1.1f),
                                   icon_width(icon_line({{4.5f, 7.0f}, {15.5f, 7.0f}}), 1.1f),
                                   icon_width(icon_line({{3.5f, 10.0f}, {16.5f, 10.0f}}), 1.1f),
                                   icon_width(icon_line({{5.0f, 13.0f}, {15.0f, 13.0f}}), 1.1f),
                                   icon_width(icon_line({{4.0f, 16.0f}, {16.0f, 16.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignCenter{{kPalignCenter}};
// This one line completes the four in kPartJustified at the next step, y = 16. It is 8 units long
// here, in the centred and in the right version, placed at 3, 6 and 9, and 14 units long when the
// last line is justified too.
constexpr Shape kPalignJustifyLeft[] = {icon_width(icon_line({{3.0f, 16.0f}, {11.0f, 16.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignJustifyLeft{{kPartJustified, kPalignJustifyLeft}};
constexpr Shape kPalignJustifyCenter[] = {icon_width(icon_line({{6.0f, 16.0f}, {14.0f, 16.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignJustifyCenter{{kPartJustified, kPalignJustifyCenter}};
constexpr Shape kPalignJustifyRight[] = {icon_width(icon_line({{9.0f, 16.0f}, {17.0f, 16.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignJustifyRight{{kPartJustified, kPalignJustifyRight}};
constexpr Shape kPalignJustifyAll[] = {icon_width(icon_line({{3.0f, 16.0f}, {17.0f, 16.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignJustifyAll{{kPartJustified, kPalignJustifyAll}};
// The line at x = 17 is the spine. The text lines end together at 14, next to it, and their starts
// vary between 3 and 6, so the even edge faces the spine.
constexpr Shape kPalignSpineTowards[] = {icon_width(icon_line({{3.0f, 4.0f}, {14.0f, 4.0f}}), 1.1f),
                                         icon_width(icon_line({{6.0f, 7.0f}, {14.0f, 7.0f}}), 1.1f),
                                         icon_width(icon_line({{3.0f, 10.0f}, {14.0f, 10.0f}}), 1.1f),
                                         icon_width(icon_line({{6.0f, 13.0f}, {14.0f, 13.0f}}), 1.1f),
                                         icon_width(icon_line({{3.0f, 16.0f}, {14.0f, 16.0f}}), 1.1f),
                                         icon_width(icon_line({{17.0f, 2.0f}, {17.0f, 18.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignSpineTowards{{kPalignSpineTowards}};
// The reverse of the icon before: the lines start together at 3 and their ends vary, so the ragged
// edge faces the spine. A second spine line at 15.5 makes the two icons easier to tell apart.
constexpr Shape kPalignSpineAway[] = {icon_width(icon_line({{3.0f, 4.0f}, {14.0f, 4.0f}}), 1.1f),
                                      icon_width(icon_line({{3.0f, 7.0f}, {11.0f, 7.0f}}), 1.1f),
                                      icon_width(icon_line({{3.0f, 10.0f}, {14.0f, 10.0f}}), 1.1f),
                                      icon_width(icon_line({{3.0f, 13.0f}, {11.0f, 13.0f}}), 1.1f),
                                      icon_width(icon_line({{3.0f, 16.0f}, {14.0f, 16.0f}}), 1.1f),
                                      icon_width(icon_line({{17.0f, 2.0f}, {17.0f, 18.0f}}), 1.1f),
                                      icon_width(icon_line({{15.5f, 2.0f}, {15.5f, 18.0f}}), 1.1f)};
constexpr Drawing kDrawingPalignSpineAway{{kPalignSpineAway}};
// The bars start on the guide line itself, at x = 4, and are 11 and 7 units long. The centre and
// right versions keep these lengths and move the bars: centred on 10, or ending at 16.
constexpr Shape kObjalignLeft[] = {icon_line({{4.0f, 2.0f}, {4.0f, 18.0f}}),
                                   icon_frect(4.0f, 4.5f, 15.0f, 8.5f),
                                   icon_frect(4.0f, 11.5f, 11.0f, 15.5f)};
constexpr Drawing kDrawingObjalignLeft{{kObjalignLeft}};
constexpr Shape kObjalignHcenter[] = {icon_line({{10.0f, 2.0f}, {10.0f, 18.0f}}),
                                      icon_frect(4.5f, 4.5f, 15.5f, 8.5f),
                                      icon_frect(6.5f, 11.5f, 13.5f, 15.5f)};
constexpr Drawing kDrawingObjalignHcenter{{kObjalignHcenter}};
constexpr Shape kObjalignRight[] = {icon_line({{16.0f, 2.0f}, {16.0f, 18.0f}}),
                                    icon_frect(5.0f, 4.5f, 16.0f, 8.5f),
                                    icon_frect(9.0f, 11.5f, 16.0f, 15.5f)};
constexpr Drawing kDrawingObjalignRight{{kObjalignRight}};
// The vertical set is the horizontal one with x and y exchanged: the bar (4, 4.5) to (15, 8.5) of
// "objalign-left" becomes (4.5, 4) to (8.5, 15). The numbers are written out and not derived by a
// Transform, so both sets need the same edits.
constexpr Shape kObjalignTop[] = {icon_line({{2.0f, 4.0f}, {18.0f, 4.0f}}),
                                  icon_frect(4.5f, 4.0f, 8.5f, 15.0f), icon_frect(11.5f, 4.0f, 15.5f, 11.0f)};
constexpr Drawing kDrawingObjalignTop{{kObjalignTop}};
constexpr Shape kObjalignVcenter[] = {icon_line({{2.0f, 10.0f}, {18.0f, 10.0f}}),
                                      icon_frect(4.5f, 4.5f, 8.5f, 15.5f),
                                      icon_frect(11.5f, 6.5f, 15.5f, 13.5f)};
constexpr Drawing kDrawingObjalignVcenter{{kObjalignVcenter}};
constexpr Shape kObjalignBottom[] = {icon_line({{2.0f, 16.0f}, {18.0f, 16.0f}}),
                                     icon_frect(4.5f, 5.0f, 8.5f, 16.0f),
                                     icon_frect(11.5f, 9.0f, 15.5f, 16.0f)};
constexpr Drawing kDrawingObjalignBottom{{kObjalignBottom}};
// A text line running straight through the object at y = 10, which says that the text ignores it.
// Its drawing has three parts, as have the box and contour ones.
constexpr Shape kWrapNone[] = {icon_line({{3.0f, 10.0f}, {17.0f, 10.0f}})};
constexpr Drawing kDrawingWrapNone{{kPartWrapobject, kPartWraplines, kWrapNone}};
constexpr Drawing kDrawingWrapBbox{{kPartWrapobject, kPartWraplines, kPartWrapsides}};
constexpr Drawing kDrawingWrapContour{{kPartWrapcontour, kPartWraplines, kPartWrapsides}};
// Leaves the band beside the object empty: text stops above it and goes on below. "wrap-next"
// points here as well.
constexpr Drawing kDrawingWrapJump{{kPartWrapobject, kPartWraplines}};

// Text wrap, pathfinder and fitting (the "wrap-" drawings are the parts above).
constexpr Shape kPfAdd[] = {icon_frect(3.0f, 3.0f, 13.0f, 13.0f), icon_frect(7.0f, 7.0f, 17.0f, 17.0f)};
constexpr Drawing kDrawingPfAdd{{kPfAdd}};
// The pathfinder icons use the same two squares, 3 to 13 and 7 to 17, which overlap from 7 to 13.
// What is left of the first is an L made of two rectangles that meet at y = 7 without overlapping;
// overlapping pieces would show as a darker patch in a translucent colour.
constexpr Shape kPfSubtract[] = {icon_frect(3.0f, 3.0f, 13.0f, 7.0f), icon_frect(3.0f, 7.0f, 7.0f, 13.0f),
                                 icon_rect(7.0f, 7.0f, 17.0f, 17.0f)};
constexpr Drawing kDrawingPfSubtract{{kPfSubtract}};
// Both squares are outlined and the common part, 7 to 13, is filled, so the result stands out
// while its sources stay visible.
constexpr Shape kPfIntersect[] = {icon_rect(3.0f, 3.0f, 13.0f, 13.0f), icon_rect(7.0f, 7.0f, 17.0f, 17.0f),
                                  icon_frect(7.0f, 7.0f, 13.0f, 13.0f)};
constexpr Drawing kDrawingPfIntersect{{kPfIntersect}};
// Both L shapes are filled, two rectangles for each square, and the common part is left empty with
// an outline around it. The pieces are needed because a filled square cannot have a hole cut into
// it afterwards.
constexpr Shape kPfExclude[] = {icon_frect(3.0f, 3.0f, 13.0f, 7.0f), icon_frect(3.0f, 7.0f, 7.0f, 13.0f),
                                icon_frect(13.0f, 7.0f, 17.0f, 17.0f), icon_frect(7.0f, 13.0f, 13.0f, 17.0f),
                                icon_rect(7.0f, 7.0f, 13.0f, 13.0f)};
constexpr Drawing kDrawingPfExclude{{kPfExclude}};
// The counterpart of "pf-subtract": here the second square keeps its L and the first is shown as
// an outline only.
constexpr Shape kPfMinusBack[] = {icon_rect(3.0f, 3.0f, 13.0f, 13.0f), icon_frect(13.0f, 7.0f, 17.0f, 17.0f),
                                  icon_frect(7.0f, 13.0f, 13.0f, 17.0f)};
constexpr Drawing kDrawingPfMinusBack{{kPfMinusBack}};
// The content is 14 high in a frame 10 high, so it sticks out 2 units above and below: filling a
// frame may let the content go beyond it.
constexpr Shape kFitFill[] = {icon_frect(5.0f, 3.0f, 15.0f, 17.0f)};
constexpr Drawing kDrawingFitFill{{kPartFitframe, kFitFill}};
// A 6 by 7 block inside the frame on every side, against "fit-content", whose 11 by 7 block nearly
// reaches the frame's left and right edges.
constexpr Shape kFitProp[] = {icon_frect(7.0f, 6.5f, 13.0f, 13.5f)};
constexpr Drawing kDrawingFitProp{{kPartFitframe, kFitProp}};
constexpr Shape kFitFrame[] = {icon_rect(5.0f, 7.0f, 15.0f, 13.0f)};
constexpr Drawing kDrawingFitFrame{{kPartFitframe, kFitFrame}};
constexpr Shape kFitContent[] = {icon_frect(4.5f, 6.5f, 15.5f, 13.5f)};
constexpr Drawing kDrawingFitContent{{kPartFitframe, kFitContent}};
constexpr Shape kFitCenter[] = {icon_fcircle(10.0f, 10.0f, 2.0f)};
constexpr Drawing kDrawingFitCenter{{kPartFitframe, kFitCenter}};
// Uses no frame, unlike the other fitting icons: a vertical double arrow between the beginnings
// and ends of two text lines at y = 8 and y = 12.
constexpr Shape kFitText[] = {icon_line({{10.0f, 2.0f}, {10.0f, 18.0f}}),
                              icon_line({{7.0f, 5.0f}, {10.0f, 2.0f}, {13.0f, 5.0f}}),
                              icon_line({{7.0f, 15.0f}, {10.0f, 18.0f}, {13.0f, 15.0f}}),
                              icon_line({{3.0f, 8.0f}, {7.0f, 8.0f}}),
                              icon_line({{3.0f, 12.0f}, {7.0f, 12.0f}}),
                              icon_line({{13.0f, 8.0f}, {17.0f, 8.0f}}),
                              icon_line({{13.0f, 12.0f}, {17.0f, 12.0f}})};
constexpr Drawing kDrawingFitText{{kFitText}};

// Layout and view.
constexpr Shape kMarginTop[] = {icon_frect(2.0f, 3.0f, 18.0f, 7.0f), icon_rect(2.5f, 9.0f, 17.5f, 17.0f)};
constexpr Drawing kDrawingMarginTop{{kMarginTop}};
// The top margin icon turned upside down, y becoming 20 - y: the bar moves from 3 to 7 down to 13
// to 17. The page box starts at x = 2.5 and the bar at 2, as half a stroke widens the box to about
// the same outer edge.
constexpr Shape kMarginBottom[] = {icon_rect(2.5f, 3.0f, 17.5f, 11.0f),
                                   icon_frect(2.0f, 13.0f, 18.0f, 17.0f)};
constexpr Drawing kDrawingMarginBottom{{kMarginBottom}};
constexpr Shape kMarginInside[] = {icon_frect(2.0f, 3.0f, 6.0f, 17.0f), icon_rect(8.0f, 3.5f, 17.5f, 16.5f)};
constexpr Drawing kDrawingMarginInside{{kMarginInside}};
// The inside margin icon mirrored about x = 10: the bar at 2 to 6 becomes 14 to 18, and the box
// edge at 8 becomes 12.
constexpr Shape kMarginOutside[] = {icon_rect(2.5f, 3.5f, 12.0f, 16.5f),
                                    icon_frect(14.0f, 3.0f, 18.0f, 17.0f)};
constexpr Drawing kDrawingMarginOutside{{kMarginOutside}};
constexpr Shape kOrientPortrait[] = {icon_rect(5.5f, 3.0f, 14.5f, 17.0f), icon_fcircle(10.0f, 8.0f, 1.8f),
                                     icon_frect(7.5f, 11.0f, 12.5f, 15.0f)};
constexpr Drawing kDrawingOrientPortrait{{kOrientPortrait}};
// The page is the portrait one with its sides exchanged, 14 by 9 instead of 9 by 14, but the
// figure on it has its own numbers. It is no Transform of the portrait drawing and has to be
// edited separately.
constexpr Shape kOrientLandscape[] = {icon_rect(3.0f, 5.5f, 17.0f, 14.5f), icon_fcircle(13.0f, 10.0f, 1.8f),
                                      icon_frect(5.0f, 8.0f, 9.0f, 12.0f)};
constexpr Drawing kDrawingOrientLandscape{{kOrientLandscape}};
// Three lines divide the 14 unit box into four equal rows of 3.5: 6.5, 10 and 13.5.
constexpr Shape kGridBaseline[] = {
    icon_rect(3.0f, 3.0f, 17.0f, 17.0f), icon_line({{3.0f, 6.5f}, {17.0f, 6.5f}}),
    icon_line({{3.0f, 10.0f}, {17.0f, 10.0f}}), icon_line({{3.0f, 13.5f}, {17.0f, 13.5f}})};
constexpr Drawing kDrawingGridBaseline{{kGridBaseline}};
// Two lines each way cut the box into thirds: 14 / 3 is about 4.67, so they lie at 7.67 and 12.33,
// rounded to 7.7 and 12.3.
constexpr Shape kGridDocument[] = {
    icon_rect(3.0f, 3.0f, 17.0f, 17.0f), icon_line({{3.0f, 7.7f}, {17.0f, 7.7f}}),
    icon_line({{7.7f, 3.0f}, {7.7f, 17.0f}}), icon_line({{3.0f, 12.3f}, {17.0f, 12.3f}}),
    icon_line({{12.3f, 3.0f}, {12.3f, 17.0f}})};
constexpr Drawing kDrawingGridDocument{{kGridDocument}};
constexpr Drawing kDrawingGuidesShow{{kPartGuides}};
// A small padlock in the lower right corner: a filled body and an open path for the shackle, whose
// two ends stand on the body's top edge at y = 13.5.
constexpr Shape kGuidesLock[] = {icon_frect(12.5f, 13.5f, 18.0f, 18.0f),
                                 icon_line({{13.5f, 13.5f}, {13.5f, 11.5f}, {17.0f, 11.5f}, {17.0f, 13.5f}})};
constexpr Drawing kDrawingGuidesLock{{kPartGuides, kGuidesLock}};
// A lightning bolt is not convex, so it is built from two triangles. They touch along y = 14,
// where the upper one covers x 13 to 16.5 and the lower one 15 to 18; the shift between the two
// makes the zigzag.
constexpr Shape kGuidesSmart[] = {icon_fill({{16.5f, 9.0f}, {13.0f, 14.0f}, {16.5f, 14.0f}}),
                                  icon_fill({{15.0f, 14.0f}, {18.0f, 14.0f}, {14.5f, 19.0f}})};
constexpr Drawing kDrawingGuidesSmart{{kPartGuides, kGuidesSmart}};
// Has the same frame as "screen-mode" and as the rectangle used for "screen-normal", so the three
// view icons differ only by what is inside.
constexpr Shape kScreenPreview[] = {icon_rect(3.0f, 4.0f, 17.0f, 16.0f),
                                    icon_frect(6.0f, 7.0f, 14.0f, 13.0f)};
constexpr Drawing kDrawingScreenPreview{{kScreenPreview}};
constexpr Shape kScreenMode[] = {icon_rect(3.0f, 4.0f, 17.0f, 16.0f),
                                 icon_line({{3.0f, 7.0f}, {17.0f, 7.0f}})};
constexpr Drawing kDrawingScreenMode{{kScreenMode}};
// An L of two rulers 4 units deep. The ticks come in pairs with x and y exchanged, 2.2 units apart
// from 9 to 15.6, and begin beyond the inner corner at 7 so that none falls into the square the
// rulers share.
constexpr Shape kRulers[] = {
    icon_closed({{3.0f, 3.0f}, {17.0f, 3.0f}, {17.0f, 7.0f}, {7.0f, 7.0f}, {7.0f, 17.0f}, {3.0f, 17.0f}}),
    icon_line({{9.0f, 3.0f}, {9.0f, 5.0f}}),
    icon_line({{3.0f, 9.0f}, {5.0f, 9.0f}}),
    icon_line({{11.2f, 3.0f}, {11.2f, 5.0f}}),
    icon_line({{3.0f, 11.2f}, {5.0f, 11.2f}}),
    icon_line({{13.4f, 3.0f}, {13.4f, 5.0f}}),
    icon_line({{3.0f, 13.4f}, {5.0f, 13.4f}}),
    icon_line({{15.6f, 3.0f}, {15.6f, 5.0f}}),
    icon_line({{3.0f, 15.6f}, {5.0f, 15.6f}})};
constexpr Drawing kDrawingRulers{{kRulers}};
// Two facing pages mirrored about the spine at x = 10, with their outer edges 2 units higher than
// the inner ones. The spine line runs past the pages at top and bottom, from 2 to 18.
constexpr Shape kPageCount[] = {icon_closed({{10.0f, 5.0f}, {3.0f, 3.0f}, {3.0f, 15.0f}, {10.0f, 17.0f}}),
                                icon_closed({{10.0f, 5.0f}, {17.0f, 3.0f}, {17.0f, 15.0f}, {10.0f, 17.0f}}),
                                icon_line({{10.0f, 2.0f}, {10.0f, 18.0f}})};
constexpr Drawing kDrawingPageCount{{kPageCount}};

// Text and styles.
constexpr Shape kLeading[] = {icon_text("A", 13.0f, 6.0f, 9.0f), icon_text("A", 13.0f, 14.5f, 9.0f),
                              icon_line({{4.0f, 3.0f}, {4.0f, 17.0f}}),
                              icon_line({{2.5f, 5.0f}, {4.0f, 3.0f}, {5.5f, 5.0f}}),
                              icon_line({{2.5f, 15.0f}, {4.0f, 17.0f}, {5.5f, 15.0f}})};
constexpr Drawing kDrawingLeading{{kLeading}};
// Shares its letters and their place with "tracking"; the strokes below tell them apart. Here a
// short upright marks the point between the two letters.
constexpr Shape kKerning[] = {icon_text("VA", 10.0f, 8.0f, 10.0f),
                              icon_line({{10.0f, 13.0f}, {10.0f, 18.0f}}),
                              icon_line({{4.0f, 15.5f}, {16.0f, 15.5f}})};
constexpr Drawing kDrawingKerning{{kKerning}};
// Arrowheads at both ends of the measure under the letters stand for spacing over the whole run,
// where "kerning" has an upright in the middle.
constexpr Shape kTracking[] = {icon_text("VA", 10.0f, 8.0f, 10.0f),
                               icon_line({{3.0f, 15.5f}, {17.0f, 15.5f}}),
                               icon_line({{5.0f, 13.5f}, {3.0f, 15.5f}, {5.0f, 17.5f}}),
                               icon_line({{15.0f, 13.5f}, {17.0f, 15.5f}, {15.0f, 17.5f}})};
constexpr Drawing kDrawingTracking{{kTracking}};
// The smaller letter is centred 2 units lower than the larger one. Text is placed by the middle of
// its box, so letters of two sizes with the same y would not stand on a common line.
constexpr Shape kFontSize[] = {icon_text("T", 6.0f, 12.5f, 10.0f), icon_text("T", 13.0f, 10.5f, 17.0f)};
constexpr Drawing kDrawingFontSize{{kFontSize}};
constexpr Shape kFormatText[] = {icon_text("T", 10.0f, 10.5f, 15.0f)};
constexpr Drawing kDrawingFormatText{{kFormatText}};
constexpr Shape kFormatContainer[] = {icon_rect(4.0f, 4.0f, 16.0f, 16.0f)};
constexpr Drawing kDrawingFormatContainer{{kFormatContainer}};
// The small triangle at the lower right marks an icon that opens a menu. "pilcrow-menu" and
// "frame-dashed" carry one too, each placed to suit its own picture.
constexpr Shape kFx[] = {icon_text("fx", 9.0f, 10.0f, 11.0f),
                         icon_fill({{16.0f, 15.0f}, {19.0f, 15.0f}, {17.5f, 17.0f}})};
constexpr Drawing kDrawingFx{{kFx}};
constexpr Shape kPilcrowMenu[] = {icon_text("\u00b6", 9.0f, 10.0f, 14.0f),
                                  icon_fill({{14.0f, 15.0f}, {17.0f, 15.0f}, {15.5f, 17.0f}})};
constexpr Drawing kDrawingPilcrowMenu{{kPilcrowMenu}};
// Digits and lines share their rows at y = 5, 10 and 15. "bullets" uses the same rows and lines
// with dots at x = 4 in place of the digits, so the two list icons match; the middle line is
// shorter in both.
constexpr Shape kNumbering[] = {
    icon_text("1", 4.0f, 5.0f, 6.0f),  icon_line({{7.5f, 5.0f}, {17.0f, 5.0f}}),
    icon_text("2", 4.0f, 10.0f, 6.0f), icon_line({{7.5f, 10.0f}, {14.0f, 10.0f}}),
    icon_text("3", 4.0f, 15.0f, 6.0f), icon_line({{7.5f, 15.0f}, {17.0f, 15.0f}})};
constexpr Drawing kDrawingNumbering{{kNumbering}};
constexpr Shape kBullets[] = {icon_fcircle(4.0f, 5.0f, 1.5f),  icon_line({{7.5f, 5.0f}, {17.0f, 5.0f}}),
                              icon_fcircle(4.0f, 10.0f, 1.5f), icon_line({{7.5f, 10.0f}, {14.0f, 10.0f}}),
                              icon_fcircle(4.0f, 15.0f, 1.5f), icon_line({{7.5f, 15.0f}, {17.0f, 15.0f}})};
constexpr Drawing kDrawingBullets{{kBullets}};
// Two lines divide the 15 unit box into three columns of 5: 2.5, 7.5, 12.5, 17.5.
constexpr Shape kTextColumns[] = {icon_rect(2.5f, 3.5f, 17.5f, 16.5f),
                                  icon_line({{7.5f, 3.5f}, {7.5f, 16.5f}}),
                                  icon_line({{12.5f, 3.5f}, {12.5f, 16.5f}})};
constexpr Drawing kDrawingTextColumns{{kTextColumns}};
// The same box as "text-columns" with the lines moved inwards to 8 and 12, so that the space
// between them is what the eye sees; the dash marks its width.
constexpr Shape kTextGutter[] = {
    icon_rect(2.5f, 3.5f, 17.5f, 16.5f), icon_line({{8.0f, 3.5f}, {8.0f, 16.5f}}),
    icon_line({{12.0f, 3.5f}, {12.0f, 16.5f}}), icon_line({{9.0f, 10.0f}, {11.0f, 10.0f}})};
constexpr Drawing kDrawingTextGutter{{kTextGutter}};
constexpr Shape kStyleNew[] = {icon_rect(4.0f, 4.0f, 16.0f, 16.0f),
                               icon_line({{10.0f, 7.0f}, {10.0f, 13.0f}}),
                               icon_line({{7.0f, 10.0f}, {13.0f, 10.0f}})};
constexpr Drawing kDrawingStyleNew{{kStyleNew}};
// The page's left side slants where the arrow enters. The closing edge from (8, 12) back to (11,
// 3) lies at x of about 9.33 when y is 8, just right of the arrow's tip at 9.
constexpr Shape kStyleLoad[] = {
    icon_line({{2.0f, 8.0f}, {9.0f, 8.0f}}), icon_line({{6.5f, 5.5f}, {9.0f, 8.0f}, {6.5f, 10.5f}}),
    icon_closed({{11.0f, 3.0f}, {17.0f, 3.0f}, {17.0f, 17.0f}, {8.0f, 17.0f}, {8.0f, 12.0f}})};
constexpr Drawing kDrawingStyleLoad{{kStyleLoad}};
// A pilcrow with a small cross at the upper right. The sign has the size and place it has in
// "panel-pstyles", so the two read as related.
constexpr Shape kStyleClear[] = {icon_text("\u00b6", 8.0f, 10.0f, 13.0f),
                                 icon_line({{13.0f, 5.0f}, {17.0f, 9.0f}}),
                                 icon_line({{17.0f, 5.0f}, {13.0f, 9.0f}})};
constexpr Drawing kDrawingStyleClear{{kStyleClear}};

// Objects and colours.
constexpr Shape kFrameOptions[] = {icon_width(icon_rect(3.0f, 3.0f, 17.0f, 17.0f), 1.1f),
                                   icon_width(icon_line({{6.0f, 7.0f}, {14.0f, 7.0f}}), 1.1f),
                                   icon_width(icon_line({{6.0f, 10.0f}, {14.0f, 10.0f}}), 1.1f),
                                   icon_width(icon_line({{6.0f, 13.0f}, {11.0f, 13.0f}}), 1.1f)};
// "content-collector-frame" shows this drawing too.
constexpr Drawing kDrawingFrameOptions{{kFrameOptions}};
// The menu triangle lies outside the dashed square, which ends at 15 for this reason. The entry
// "align-to" uses the same drawing.
constexpr Shape kFrameDashed[] = {icon_fill({{16.0f, 17.0f}, {19.5f, 17.0f}, {17.75f, 19.0f}})};
constexpr Drawing kDrawingFrameDashed{{kPartDashes, kFrameDashed}};
// The lines joining the 3 by 3 corner squares run through the squares' middles, 4.5 and 15.5, and
// keep 1 unit clear of them at both ends: squares end at 6, lines go from 7 to 13, squares start
// again at 14.
constexpr Shape kCorner[] = {icon_frect(3.0f, 3.0f, 6.0f, 6.0f),
                             icon_frect(14.0f, 3.0f, 17.0f, 6.0f),
                             icon_frect(3.0f, 14.0f, 6.0f, 17.0f),
                             icon_frect(14.0f, 14.0f, 17.0f, 17.0f),
                             icon_width(icon_line({{7.0f, 4.5f}, {13.0f, 4.5f}}), 1.0f),
                             icon_width(icon_line({{7.0f, 15.5f}, {13.0f, 15.5f}}), 1.0f),
                             icon_width(icon_line({{4.5f, 7.0f}, {4.5f, 13.0f}}), 1.0f),
                             icon_width(icon_line({{15.5f, 7.0f}, {15.5f, 13.0f}}), 1.0f)};
constexpr Drawing kDrawingCorner{{kCorner}};
// A checkerboard of 4 by 4 cells, 3.5 units each (14 / 4), of which the 8 filled ones are listed
// column by column. The thin outline is drawn last and closes the edges where the outer cells are
// empty.
constexpr Shape kOpacity[] = {icon_frect(3.0f, 3.0f, 6.5f, 6.5f),
                              icon_frect(3.0f, 10.0f, 6.5f, 13.5f),
                              icon_frect(6.5f, 6.5f, 10.0f, 10.0f),
                              icon_frect(6.5f, 13.5f, 10.0f, 17.0f),
                              icon_frect(10.0f, 3.0f, 13.5f, 6.5f),
                              icon_frect(10.0f, 10.0f, 13.5f, 13.5f),
                              icon_frect(13.5f, 6.5f, 17.0f, 10.0f),
                              icon_frect(13.5f, 13.5f, 17.0f, 17.0f),
                              icon_width(icon_rect(3.0f, 3.0f, 17.0f, 17.0f), 0.8f)};
constexpr Drawing kDrawingOpacity{{kOpacity}};
constexpr Shape kRefPoint[] = {icon_rect(2.8f, 2.8f, 5.2f, 5.2f),    icon_rect(8.8f, 2.8f, 11.2f, 5.2f),
                               icon_rect(14.8f, 2.8f, 17.2f, 5.2f),  icon_rect(2.8f, 8.8f, 5.2f, 11.2f),
                               icon_rect(8.8f, 8.8f, 11.2f, 11.2f),  icon_rect(14.8f, 8.8f, 17.2f, 11.2f),
                               icon_rect(2.8f, 14.8f, 5.2f, 17.2f),  icon_rect(8.8f, 14.8f, 11.2f, 17.2f),
                               icon_rect(14.8f, 14.8f, 17.2f, 17.2f)};
constexpr Drawing kDrawingRefPoint{{kRefPoint}};
constexpr Shape kFillProxy[] = {icon_frect(3.0f, 3.0f, 13.0f, 13.0f)};
constexpr Drawing kDrawingFillProxy{{kFillProxy}};
// The order matters: the rear swatch is complete, outline included, before the white front one
// covers its corner from 8 to 12. The red diagonal follows, and the front outline comes last to
// cover the diagonal's ends. Fills and diagonal have fixed colours because black, white and red
// are the message; the two outlines take the icon's colour.
constexpr Shape kDefaultColors[] = {
    icon_rgb(icon_frect(8.0f, 8.0f, 19.0f, 19.0f), 0, 0, 0),
    icon_rgb(icon_frect(11.0f, 11.0f, 16.0f, 16.0f), 83, 83, 83),
    icon_width(icon_rect(8.0f, 8.0f, 19.0f, 19.0f), 1.2f),
    icon_rgb(icon_frect(1.0f, 1.0f, 12.0f, 12.0f), 255, 255, 255),
    icon_rgb(icon_width(icon_line({{1.0f, 12.0f}, {12.0f, 1.0f}}), 1.2f), 230, 30, 30),
    icon_width(icon_rect(1.0f, 1.0f, 12.0f, 12.0f), 1.2f)};
constexpr Drawing kDrawingDefaultColors{{kDefaultColors}};
// Symmetric under exchange of x and y: the head at (15, 5) answers the one at (5, 15), and the
// bend at (8, 5) the one at (5, 8). Both directions thus look equal.
constexpr Shape kSwap[] = {icon_line({{5.0f, 15.0f}, {5.0f, 8.0f}, {8.0f, 5.0f}, {15.0f, 5.0f}}),
                           icon_line({{12.5f, 2.5f}, {15.0f, 5.0f}, {12.5f, 7.5f}}),
                           icon_line({{2.5f, 12.5f}, {5.0f, 15.0f}, {7.5f, 12.5f}})};
constexpr Drawing kDrawingSwap{{kSwap}};
// The diagonal is drawn after the box and so lies over its corners, the other way round from the
// front swatch in kDefaultColors. It stays red in any icon colour.
constexpr Shape kNone[] = {
    icon_rect(3.0f, 3.0f, 17.0f, 17.0f),
    icon_rgb(icon_width(icon_line({{3.0f, 17.0f}, {17.0f, 3.0f}}), 1.6f), 230, 40, 40)};
constexpr Drawing kDrawingNone{{kNone}};
// The arrowhead's tip at (16, 9.5) belongs to the end of the arc, whose curve its kind supplies.
// "rotate-ccw" takes over these parts with MirrorX, so an edit here changes both rotation icons.
constexpr Shape kRotateCw[] = {icon_rect(3.0f, 9.0f, 11.0f, 17.0f), icon_arc(ShapeKind::TurnArc),
                               icon_line({{14.0f, 7.0f}, {16.0f, 9.5f}, {18.0f, 7.0f}})};
constexpr Drawing kDrawingRotateCw{{kRotateCw}};
// The filled left triangle and the outlined right one mirror each other about x = 10, where 2 unit
// dashes with 2 unit gaps draw the axis. "flip-v" is made from this table, so every coordinate
// here also appears there with x and y exchanged.
constexpr Shape kFlipH[] = {icon_fill({{3.0f, 16.0f}, {8.5f, 4.0f}, {8.5f, 16.0f}}),
                            icon_closed({{11.5f, 16.0f}, {11.5f, 4.0f}, {17.0f, 16.0f}}),
                            icon_line({{10.0f, 2.5f}, {10.0f, 4.5f}}),
                            icon_line({{10.0f, 6.5f}, {10.0f, 8.5f}}),
                            icon_line({{10.0f, 10.5f}, {10.0f, 12.5f}}),
                            icon_line({{10.0f, 14.5f}, {10.0f, 16.5f}})};
constexpr Drawing kDrawingFlipH{{kFlipH}};
// Two chain links 2 units apart, joined by the bar from y = 6 to y = 14 that reaches into both.
constexpr Shape kLink[] = {icon_closed({{8.0f, 3.0f}, {12.0f, 3.0f}, {12.0f, 9.0f}, {8.0f, 9.0f}}),
                           icon_closed({{8.0f, 11.0f}, {12.0f, 11.0f}, {12.0f, 17.0f}, {8.0f, 17.0f}}),
                           icon_line({{10.0f, 6.0f}, {10.0f, 14.0f}})};
constexpr Drawing kDrawingLink{{kLink}};
// The links are shorter, which widens the gap from 2 to 5 units, and a slash replaces the bar that
// joins them in "link".
constexpr Shape kLinkBroken[] = {icon_closed({{8.0f, 3.0f}, {12.0f, 3.0f}, {12.0f, 7.5f}, {8.0f, 7.5f}}),
                                 icon_closed({{8.0f, 12.5f}, {12.0f, 12.5f}, {12.0f, 17.0f}, {8.0f, 17.0f}}),
                                 icon_line({{4.0f, 4.0f}, {16.0f, 16.0f}})};
constexpr Drawing kDrawingLinkBroken{{kLinkBroken}};

// Navigation and common controls.
constexpr Shape kChevronDown[] = {icon_line({{6.0f, 8.0f}, {10.0f, 12.0f}, {14.0f, 8.0f}})};
constexpr Drawing kDrawingChevronDown{{kChevronDown}};
// Mirrors "chevron-right" about x = 10, points at 12 against points at 8. The pair must stay exact
// mirror images, since one is drawn in place of the other when rows are mirrored.
constexpr Shape kChevronLeft[] = {icon_line({{12.0f, 6.0f}, {8.0f, 10.0f}, {12.0f, 14.0f}})};
constexpr Drawing kDrawingChevronLeft{{kChevronLeft}};
constexpr Shape kChevronRight[] = {icon_line({{8.0f, 6.0f}, {12.0f, 10.0f}, {8.0f, 14.0f}})};
constexpr Drawing kDrawingChevronRight{{kChevronRight}};
// Its two strokes cover x 6 to 15 and those of the right version 5 to 14, again mirrored about 10,
// so neither is centred on the grid by itself.
constexpr Shape kDoubleChevronLeft[] = {icon_line({{10.0f, 6.0f}, {6.0f, 10.0f}, {10.0f, 14.0f}}),
                                        icon_line({{15.0f, 6.0f}, {11.0f, 10.0f}, {15.0f, 14.0f}})};
constexpr Drawing kDrawingDoubleChevronLeft{{kDoubleChevronLeft}};
constexpr Shape kDoubleChevronRight[] = {icon_line({{5.0f, 6.0f}, {9.0f, 10.0f}, {5.0f, 14.0f}}),
                                         icon_line({{10.0f, 6.0f}, {14.0f, 10.0f}, {10.0f, 14.0f}})};
constexpr Drawing kDrawingDoubleChevronRight{{kDoubleChevronRight}};
// A bar and a triangle pointing at it. "last" holds the same points with x replaced by 20 - x: the
// bar moves from 5 to 15 and the triangle's tip from 7 to 13.
constexpr Shape kFirst[] = {icon_line({{5.0f, 5.0f}, {5.0f, 15.0f}}),
                            icon_fill({{15.0f, 5.0f}, {15.0f, 15.0f}, {7.0f, 10.0f}})};
constexpr Drawing kDrawingFirst{{kFirst}};
// The triangle of "first" in another place and without the bar; "next" is its mirror image, with
// the tip at 14 instead of 6.
constexpr Shape kPrev[] = {icon_fill({{13.0f, 5.0f}, {13.0f, 15.0f}, {6.0f, 10.0f}})};
constexpr Drawing kDrawingPrev{{kPrev}};
constexpr Shape kNext[] = {icon_fill({{7.0f, 5.0f}, {7.0f, 15.0f}, {14.0f, 10.0f}})};
constexpr Drawing kDrawingNext{{kNext}};
constexpr Shape kLast[] = {icon_line({{15.0f, 5.0f}, {15.0f, 15.0f}}),
                           icon_fill({{5.0f, 5.0f}, {5.0f, 15.0f}, {13.0f, 10.0f}})};
constexpr Drawing kDrawingLast{{kLast}};
// The lids are straight segments through eight points, which look curved at icon size. The points
// mirror each other left to right and top to bottom about the centre, where the pupil sits.
constexpr Shape kEye[] = {icon_closed({{2.0f, 10.0f},
                                       {6.0f, 6.0f},
                                       {10.0f, 5.0f},
                                       {14.0f, 6.0f},
                                       {18.0f, 10.0f},
                                       {14.0f, 14.0f},
                                       {10.0f, 15.0f},
                                       {6.0f, 14.0f}}),
                          icon_fcircle(10.0f, 10.0f, 2.5f)};
constexpr Drawing kDrawingEye{{kEye}};
// The shackle is an open path that starts and ends on the body's top edge, y = 9, so that it seems
// to go into the filled body.
constexpr Shape kLock[] = {
    icon_frect(5.0f, 9.0f, 15.0f, 17.0f),
    icon_line({{7.0f, 9.0f}, {7.0f, 6.0f}, {8.5f, 4.0f}, {11.5f, 4.0f}, {13.0f, 6.0f}, {13.0f, 9.0f}})};
constexpr Drawing kDrawingLock{{kLock}};
constexpr Shape kPlus[] = {icon_line({{10.0f, 4.0f}, {10.0f, 16.0f}}),
                           icon_line({{4.0f, 10.0f}, {16.0f, 10.0f}})};
constexpr Drawing kDrawingPlus{{kPlus}};
constexpr Shape kMenu[] = {icon_line({{4.0f, 6.0f}, {16.0f, 6.0f}}),
                           icon_line({{4.0f, 10.0f}, {16.0f, 10.0f}}),
                           icon_line({{4.0f, 14.0f}, {16.0f, 14.0f}})};
constexpr Drawing kDrawingMenu{{kMenu}};
constexpr Shape kHome[] = {
    icon_closed({{3.0f, 9.0f}, {10.0f, 3.0f}, {17.0f, 9.0f}, {17.0f, 17.0f}, {3.0f, 17.0f}}),
    icon_rect(8.0f, 11.0f, 12.0f, 17.0f)};
constexpr Drawing kDrawingHome{{kHome}};
// The can is closed, so its top edge from 5.5 to 14.5 falls on the lid line, which runs further
// out, from 4 to 16. The handle stands on the same line at y = 5.
constexpr Shape kTrash[] = {icon_line({{4.0f, 5.0f}, {16.0f, 5.0f}}),
                            icon_closed({{5.5f, 5.0f}, {6.5f, 17.0f}, {13.5f, 17.0f}, {14.5f, 5.0f}}),
                            icon_line({{8.0f, 5.0f}, {8.5f, 3.0f}, {11.5f, 3.0f}, {12.0f, 5.0f}})};
constexpr Drawing kDrawingTrash{{kTrash}};
// The box is one open path that leaves its top free between x = 5 and x = 15; the arrow comes up
// through that opening.
constexpr Shape kShare[] = {
    icon_line({{10.0f, 3.0f}, {10.0f, 13.0f}}), icon_line({{6.5f, 6.5f}, {10.0f, 3.0f}, {13.5f, 6.5f}}),
    icon_line({{5.0f, 10.0f}, {4.0f, 10.0f}, {4.0f, 17.0f}, {16.0f, 17.0f}, {16.0f, 10.0f}, {15.0f, 10.0f}})};
constexpr Drawing kDrawingShare{{kShare}};
// A slightly smaller version of "tool-zoom" with a handle of the usual stroke. The handle starts
// about 5.66 units from the centre, right at the outer edge of the ring (5 + 0.65).
constexpr Shape kSearch[] = {icon_circle(8.5f, 8.5f, 5.0f), icon_line({{12.5f, 12.5f}, {17.0f, 17.0f}})};
constexpr Drawing kDrawingSearch{{kSearch}};
// Two columns and three rows of dots, 4 units apart across and 5 down, centred on the grid.
constexpr Shape kGrip[] = {icon_fcircle(8.0f, 5.0f, 1.1f),  icon_fcircle(12.0f, 5.0f, 1.1f),
                           icon_fcircle(8.0f, 10.0f, 1.1f), icon_fcircle(12.0f, 10.0f, 1.1f),
                           icon_fcircle(8.0f, 15.0f, 1.1f), icon_fcircle(12.0f, 15.0f, 1.1f)};
constexpr Drawing kDrawingGrip{{kGrip}};

// Drawings that are others placed otherwise.
constexpr Drawing kDrawingRotateCcw{
    {kDrawingRotateCw.parts[0], kDrawingRotateCw.parts[1], kDrawingRotateCw.parts[2]}, Transform::MirrorX};
// Takes over all three parts although "flip-h" fills the first alone, so a part added there later
// shows up here too. The exchange turns the upright axis at x = 10 into a level one at y = 10, and
// the triangle corner (3, 16) into (16, 3).
constexpr Drawing kDrawingFlipV{{kDrawingFlipH.parts[0], kDrawingFlipH.parts[1], kDrawingFlipH.parts[2]},
                                Transform::SwapXY};

// The table that lookups and listings rest on. Its order is the order in which names are handed
// out, so new entries belong in their group: tools, panels, then the rest. Names must be unique,
// because find returns the first match and a second entry of the same name would never be reached.
// Several entries may point at one drawing. Adding or removing one also means changing the count
// asserted below.
constexpr Entry kIconEntries[] = {
    {"tool-selection", &kDrawingToolSelection},
    {"tool-direct", &kDrawingToolDirect},
    {"tool-page", &kDrawingToolPage},
    {"tool-gap", &kDrawingToolGap},
    {"tool-collector", &kDrawingToolCollector},
    {"tool-placer", &kDrawingToolCollector},
    {"tool-type", &kDrawingToolType},
    {"tool-type-path", &kDrawingToolTypePath},
    {"tool-type-vertical", &kDrawingToolTypePath},
    {"tool-line", &kDrawingToolLine},
    {"tool-pen", &kDrawingToolPen},
    {"tool-pen-add", &kDrawingToolPenAdd},
    {"tool-pen-delete", &kDrawingToolPenDelete},
    {"tool-anchor", &kDrawingToolPen},
    {"tool-pencil", &kDrawingToolPencil},
    {"tool-smooth", &kDrawingToolPencil},
    {"tool-erase", &kDrawingToolPencil},
    {"tool-rect-frame", &kDrawingToolRectFrame},
    {"tool-ellipse-frame", &kDrawingToolEllipseFrame},
    {"tool-polygon-frame", &kDrawingToolPolygonFrame},
    {"tool-rect", &kDrawingToolRect},
    {"tool-ellipse", &kDrawingToolEllipse},
    {"tool-polygon", &kDrawingToolPolygon},
    {"tool-scissors", &kDrawingToolScissors},
    {"tool-free-transform", &kDrawingToolFreeTransform},
    {"tool-rotate", &kDrawingToolRotate},
    {"tool-scale", &kDrawingToolScale},
    {"tool-shear", &kDrawingToolShear},
    {"tool-gradient", &kDrawingToolGradient},
    {"tool-gradient-feather", &kDrawingToolGradient},
    {"tool-note", &kDrawingToolNote},
    {"tool-color-theme", &kDrawingToolEyedropper},
    {"tool-eyedropper", &kDrawingToolEyedropper},
    {"tool-measure", &kDrawingToolMeasure},
    {"tool-hand", &kDrawingToolHand},
    {"tool-zoom", &kDrawingToolZoom},
    {"panel-properties", &kDrawingPanelProperties},
    {"panel-pages", &kDrawingPanelPages},
    {"panel-layers", &kDrawingPanelLayers},
    {"panel-stroke", &kDrawingPanelStroke},
    {"panel-swatches", &kDrawingPanelSwatches},
    {"panel-color", &kDrawingPanelColor},
    {"panel-effects", &kDrawingPanelEffects},
    {"panel-pstyles", &kDrawingPanelPstyles},
    {"panel-cstyles", &kDrawingPanelCstyles},
    {"panel-character", &kDrawingPanelCharacter},
    {"panel-paragraph", &kDrawingPanelParagraph},
    {"panel-wrap", &kDrawingPanelWrap},
    {"panel-table", &kDrawingPanelTable},
    {"panel-align", &kDrawingPanelAlign},
    {"panel-links", &kDrawingPanelLinks},
    {"panel-info", &kDrawingPanelInfo},
    {"panel-preflight", &kDrawingPanelPreflight},
    {"panel-attributes", &kDrawingPanelAttributes},
    {"panel-conditions", &kDrawingPanelConditions},
    {"panel-notes", &kDrawingPanelNotes},
    {"panel-library", &kDrawingPanelLibrary},
    {"panel-hyperlinks", &kDrawingPanelHyperlinks},
    {"panel-bookmarks", &kDrawingPanelBookmarks},
    {"panel-articles", &kDrawingPanelArticles},
    {"panel-tags", &kDrawingPanelTags},
    {"panel-datamerge", &kDrawingPanelDatamerge},
    {"panel-transform", &kDrawingPanelTransform},
    {"panel-gradient", &kDrawingPanelGradient},
    {"panel-text-frame", &kDrawingPanelTextFrame},
    {"align-left", &kDrawingAlignLeft},
    {"align-right", &kDrawingAlignRight},
    {"align-center", &kDrawingAlignCenter},
    {"align-justify", &kDrawingAlignJustify},
    {"align-justify-all", &kDrawingAlignJustifyAll},
    {"palign-left", &kDrawingPalignLeft},
    {"palign-right", &kDrawingPalignRight},
    {"palign-center", &kDrawingPalignCenter},
    {"palign-justify-left", &kDrawingPalignJustifyLeft},
    {"palign-justify-center", &kDrawingPalignJustifyCenter},
    {"palign-justify-right", &kDrawingPalignJustifyRight},
    {"palign-justify-all", &kDrawingPalignJustifyAll},
    {"palign-spine-towards", &kDrawingPalignSpineTowards},
    {"palign-spine-away", &kDrawingPalignSpineAway},
    {"objalign-left", &kDrawingObjalignLeft},
    {"objalign-hcenter", &kDrawingObjalignHcenter},
    {"objalign-right", &kDrawingObjalignRight},
    {"objalign-top", &kDrawingObjalignTop},
    {"objalign-vcenter", &kDrawingObjalignVcenter},
    {"objalign-bottom", &kDrawingObjalignBottom},
    {"wrap-none", &kDrawingWrapNone},
    {"wrap-bbox", &kDrawingWrapBbox},
    {"wrap-contour", &kDrawingWrapContour},
    {"wrap-jump", &kDrawingWrapJump},
    {"wrap-next", &kDrawingWrapJump},
    {"pf-add", &kDrawingPfAdd},
    {"pf-subtract", &kDrawingPfSubtract},
    {"pf-intersect", &kDrawingPfIntersect},
    {"pf-exclude", &kDrawingPfExclude},
    {"pf-minus-back", &kDrawingPfMinusBack},
    {"fit-fill", &kDrawingFitFill},
    {"fit-prop", &kDrawingFitProp},
    {"fit-frame", &kDrawingFitFrame},
    {"fit-content", &kDrawingFitContent},
    {"fit-center", &kDrawingFitCenter},
    {"fit-text", &kDrawingFitText},
    {"margin-top", &kDrawingMarginTop},
    {"margin-bottom", &kDrawingMarginBottom},
    {"margin-inside", &kDrawingMarginInside},
    {"margin-outside", &kDrawingMarginOutside},
    {"orient-portrait", &kDrawingOrientPortrait},
    {"orient-landscape", &kDrawingOrientLandscape},
    {"grid-baseline", &kDrawingGridBaseline},
    {"grid-document", &kDrawingGridDocument},
    {"guides-show", &kDrawingGuidesShow},
    {"guides-lock", &kDrawingGuidesLock},
    {"guides-smart", &kDrawingGuidesSmart},
    {"screen-normal", &kDrawingToolRect},
    {"screen-preview", &kDrawingScreenPreview},
    {"screen-mode", &kDrawingScreenMode},
    {"rulers", &kDrawingRulers},
    {"page-count", &kDrawingPageCount},
    {"leading", &kDrawingLeading},
    {"kerning", &kDrawingKerning},
    {"tracking", &kDrawingTracking},
    {"font-size", &kDrawingFontSize},
    {"format-text", &kDrawingFormatText},
    {"format-container", &kDrawingFormatContainer},
    {"fx", &kDrawingFx},
    {"pilcrow-menu", &kDrawingPilcrowMenu},
    {"numbering", &kDrawingNumbering},
    {"bullets", &kDrawingBullets},
    {"text-columns", &kDrawingTextColumns},
    {"text-gutter", &kDrawingTextGutter},
    {"style-new", &kDrawingStyleNew},
    {"style-load", &kDrawingStyleLoad},
    {"style-clear", &kDrawingStyleClear},
    {"frame-options", &kDrawingFrameOptions},
    {"content-collector-frame", &kDrawingFrameOptions},
    {"frame-dashed", &kDrawingFrameDashed},
    {"align-to", &kDrawingFrameDashed},
    {"corner", &kDrawingCorner},
    {"opacity", &kDrawingOpacity},
    {"ref-point", &kDrawingRefPoint},
    {"fill-proxy", &kDrawingFillProxy},
    {"default-colors", &kDrawingDefaultColors},
    {"swap", &kDrawingSwap},
    {"none", &kDrawingNone},
    {"rotate-cw", &kDrawingRotateCw},
    {"rotate-ccw", &kDrawingRotateCcw},
    {"flip-h", &kDrawingFlipH},
    {"flip-v", &kDrawingFlipV},
    {"link", &kDrawingLink},
    {"link-broken", &kDrawingLinkBroken},
    {"chevron-down", &kDrawingChevronDown},
    {"chevron-left", &kDrawingChevronLeft},
    {"chevron-right", &kDrawingChevronRight},
    {"double-chevron-left", &kDrawingDoubleChevronLeft},
    {"double-chevron-right", &kDrawingDoubleChevronRight},
    {"first", &kDrawingFirst},
    {"prev", &kDrawingPrev},
    {"next", &kDrawingNext},
    {"last", &kDrawingLast},
    {"eye", &kDrawingEye},
    {"lock", &kDrawingLock},
    {"plus", &kDrawingPlus},
    {"menu", &kDrawingMenu},
    {"home", &kDrawingHome},
    {"trash", &kDrawingTrash},
    {"share", &kDrawingShare},
    {"search", &kDrawingSearch},
    {"grip", &kDrawingGrip},
};

// The entries' indices by name length: only names of 2 to 23 bytes exist.
constexpr std::size_t kLongestIconName = 23;
// Groups the table positions by name length, so a lookup compares the few names that are as long
// as the one wanted instead of going through the whole table. Both arrays have one row more than
// the longest length, so that the length itself serves as the index.
struct IconLengths {
  // How many names have each length; the valid slots of row n in index are those below count[n],
  // and the rest stay zero, which would otherwise read as the first entry.
  std::array<std::uint8_t, kLongestIconName + 1> count{};
  // Positions in kIconEntries, in table order. A byte is enough for positions up to 255, and 167
  // entries end at 166. Each length has room for 32 names; one more would stop the build, since
  // the table is filled while compiling, and the 32 would have to grow.
  std::array<std::array<std::uint8_t, 32>, kLongestIconName + 1> index{};
};
// Filled by a lambda that runs during compilation, so the index costs nothing at start and cannot
// fall out of step with the entries. Row 8, for example, begins with 3 and 10, the positions of
// "tool-gap" and "tool-pen".
constexpr IconLengths kIconLengths = [] {
  IconLengths l;
  for (std::size_t i = 0; i < std::size(kIconEntries); ++i) {
    const std::size_t n = kIconEntries[i].name.size();
    // The current count is the next free slot of the row, and the increment then takes that slot.
    // A name longer than kLongestIconName would index beyond the rows here and fail to compile, so
    // the limit has to be raised together with a longer name.
    l.index[n][l.count[n]++] = static_cast<std::uint8_t>(i);
  }
  return l;
}();
// Stops the build when an entry is added or lost unnoticed; the number also appears in the
// comments describing the catalogue, which have to change with it.
static_assert(std::size(kIconEntries) == 167);
// Holds the table to names of at least 2 bytes. An empty name in the table would also make an
// empty request find a drawing instead of nothing.
static_assert(kIconLengths.count[0] == 0 && kIconLengths.count[1] == 0);

}  // namespace catalogue_tables

// Hands out a view of the constant table, which exists for the whole run of the program, so the
// caller may keep the span and the pointers in its entries.
std::span<const Entry> catalogue() {
  return catalogue_tables::kIconEntries;
}

// Looks a name up by length first and then by content, and returns a pointer into the constant
// tables, or null when the name is not held. An empty name gives null because its row has no
// entries. "Eye" is compared with one name, "eye", the only one of 3 bytes, and gives null because
// case counts.
const Drawing* find(std::string_view name) {
  using namespace catalogue_tables;
  // Has to come before count is read: a longer name would index past the last row. It also settles
  // such names without comparing any text.
  if (name.size() > kLongestIconName) return nullptr;
  const std::size_t n = name.size();
  // Goes no further than the filled slots of the row; the slots after them hold 0 and would point
  // at "tool-selection".
  for (std::size_t k = 0; k < kIconLengths.count[n]; ++k) {
    const Entry& e = kIconEntries[kIconLengths.index[n][k]];
    // The lengths are equal already, so this decides by the bytes alone. Aliases need no special
    // case: their entries hold the same pointer, so "tool-smooth" returns the drawing of
    // "tool-pencil".
    if (e.name == name) return e.drawing;
  }
  return nullptr;
}

}  // namespace qv::ui::icons::detail
