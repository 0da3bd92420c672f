#include "setup/documents/PDFComposer.hpp"

#include "core/model/Overloaded.hpp"
#include "core/system/StowlarkKit.hpp"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string_view>

namespace stowlark::PDFComposer {
namespace {

struct Colour {
    double red, green, blue;
};

constexpr Colour black{0, 0, 0};
constexpr Colour ruleGrey{0.6, 0.6, 0.6};
constexpr Colour footerGrey{0.45, 0.45, 0.45};

/// ParagraphStyle is everything one kind of block sets: its font and colour, the space before
/// and after the paragraph, the one height of all its lines and the indent of all its lines.
struct ParagraphStyle {
    const char* family;
    bool bold;
    double size;
    Colour colour;
    double before;
    double after;
    double lineHeight;
    double indent;
};

// "Menlo,monospace" lets fontconfig fall back to a fixed-width face where Menlo is missing;
// "Helvetica" resolves to its metric-compatible substitute.
constexpr const char* sans = "Helvetica";
constexpr const char* mono = "Menlo,monospace";

constexpr ParagraphStyle titleStyle{sans, true, 22, black, 0, 14, 26, 0};
constexpr ParagraphStyle headingStyle{sans, true, 13, black, 16, 6, 17, 0};
constexpr ParagraphStyle bodyStyle{sans, false, 10.5, black, 0, 8, 15, 0};
constexpr ParagraphStyle monospacedStyle{mono, false, 10, black, 6, 10, 14, 14};
constexpr ParagraphStyle bulletStyle{sans, false, 10.5, black, 0, 4, 15, 14};
constexpr ParagraphStyle ruleStyle{mono, false, 8, ruleGrey, 6, 10, 10, 0};
constexpr ParagraphStyle footerStyle{sans, false, 8, footerGrey, 0, 0, 10, 0};

ParagraphStyle spacerStyle(double height) {
    return {sans, false, height * 0.5, black, 0, 0, height, 0};
}

struct Paragraph {
    std::string text;
    ParagraphStyle style;
};

/// Rect is a frame in the drawing context's space: origin at the page's top-left, y downwards.
struct Rect {
    double x, top, width, height;
};

// The text frame sits 54 points from the left, right and top edges and 90 from the bottom;
// the footer frame is 36 high and ends 48 above the bottom edge.
constexpr double footerBottom = 48;
constexpr Rect textFrame{margin, margin, pageSize.width - 2 * margin,
                         pageSize.height - 2 * margin - footerHeight};
constexpr Rect footerFrame{margin, pageSize.height - footerBottom - footerHeight,
                           pageSize.width - 2 * margin, footerHeight};

std::string ruleText() {
    std::string text;
    for (int i = 0; i < 78; ++i)
        text += "\u2500";
    return text;
}

/// composeParagraphs gives each block's text its kind's style; a text holding line breaks
/// becomes one paragraph per line, each with the full spacing.
std::vector<Paragraph> composeParagraphs(const std::vector<Block>& blocks) {
    std::vector<Paragraph> paragraphs;
    auto append = [&](std::string_view text, const ParagraphStyle& style) {
        for (;;) {
            const auto lineBreak = text.find('\n');
            paragraphs.push_back({std::string(text.substr(0, lineBreak)), style});
            if (lineBreak == std::string_view::npos)
                return;
            text.remove_prefix(lineBreak + 1);
        }
    };
    for (const auto& block : blocks) {
        std::visit(Overloaded{
                       [&](const Block::Title& b) { append(b.text, titleStyle); },
                       [&](const Block::Heading& b) { append(b.text, headingStyle); },
                       [&](const Block::Body& b) { append(b.text, bodyStyle); },
                       [&](const Block::Monospaced& b) { append(b.text, monospacedStyle); },
                       [&](const Block::Bullet& b) { append("\u2022  " + b.text, bulletStyle); },
                       [&](const Block::Spacer& b) { append("", spacerStyle(b.height)); },
                       [&](const Block::Rule&) { append(ruleText(), ruleStyle); },
                   },
                   block.value());
    }
    // The document ends with its last visible line: trailing empty paragraphs (the spacers
    // at the end of the list among them) are dropped.
    while (!paragraphs.empty() && paragraphs.back().text.empty())
        paragraphs.pop_back();
    return paragraphs;
}

template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
void unrefObject(PangoLayout* layout) {
    g_object_unref(layout);
}
using Layout = std::unique_ptr<PangoLayout, Deleter<PangoLayout, unrefObject>>;
using FontDescription = std::unique_ptr<PangoFontDescription,
                                        Deleter<PangoFontDescription, pango_font_description_free>>;

cairo_status_t appendToBuffer(void* closure, const unsigned char* data, unsigned int length) {
    auto* buffer = static_cast<std::vector<std::uint8_t>*>(closure);
    buffer->insert(buffer->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

/// makeLayout prepares one paragraph for setting at the given width; text that is not valid
/// UTF-8 is repaired rather than refused, so that nothing of a document is lost.
Layout makeLayout(cairo_t* cr, const std::string& text, const ParagraphStyle& style, double width) {
    Layout layout(pango_cairo_create_layout(cr));
    FontDescription font(pango_font_description_from_string(style.family));
    pango_font_description_set_weight(font.get(),
                                      style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Absolute sizes are in the context's units, points here, whatever resolution pango assumes.
    pango_font_description_set_absolute_size(font.get(), std::max(style.size, 0.5) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    // Breaking inside a word when no word break fits keeps an unbroken line (a long password or
    // location) within the frame instead of lost past its edge.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout.get(), valid, -1);
    g_free(valid);
    return layout;
}

/// drawLine sets one laid-out line in a box of the style's fixed height, its text centred
/// vertically in the box.
void drawLine(cairo_t* cr, PangoLayoutLine* line, const ParagraphStyle& style, double x,
              double top) {
    PangoRectangle logical;
    pango_layout_line_get_extents(line, nullptr, &logical);
    const double ascent = -static_cast<double>(logical.y) / PANGO_SCALE;
    const double height = static_cast<double>(logical.height) / PANGO_SCALE;
    cairo_set_source_rgb(cr, style.colour.red, style.colour.green, style.colour.blue);
    cairo_move_to(cr, x, top + (style.lineHeight - height) / 2 + ascent);
    pango_cairo_show_layout_line(cr, line);
}

void drawFooter(cairo_t* cr, const std::string& footer, int page) {
    const std::string text = footer + "    \u00b7    page " + std::to_string(page);
    Layout layout = makeLayout(cr, text, footerStyle, footerFrame.width);
    // A footer too long for its frame loses words from its middle, never its page number.
    const int fittingLines = static_cast<int>(footerFrame.height / footerStyle.lineHeight);
    pango_layout_set_height(layout.get(), -fittingLines);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_MIDDLE);
    for (int i = 0; i < pango_layout_get_line_count(layout.get()) && i < fittingLines; ++i) {
        drawLine(cr, pango_layout_get_line_readonly(layout.get(), i), footerStyle, footerFrame.x,
                 footerFrame.top + i * footerStyle.lineHeight);
    }
}

/// Pages sets lines into the text frame, starting a page when the next line does not fit and
/// ending each page with its footer.
class Pages {
public:
    Pages(cairo_t* cr, const std::optional<std::string>& footer) : cr_(cr), footer_(footer) {}

    void set(const Paragraph& paragraph) {
        const auto& style = paragraph.style;
        const double width = textFrame.width - style.indent;
        Layout layout = makeLayout(cr_, paragraph.text, style, width);
        const int lines = pango_layout_get_line_count(layout.get());
        for (int i = 0; i < lines; ++i) {
            // Space before a paragraph separates it from what precedes it on the page, so a
            // page does not begin with it.
            double before = (i == 0 && used_ > 0) ? pending_ + style.before : 0;
            if (open_ && used_ > 0 && used_ + before + style.lineHeight > textFrame.height) {
                endPage();
                before = 0;
            }
            open_ = true;
            used_ += before;
            drawLine(cr_, pango_layout_get_line_readonly(layout.get(), i), style,
                     textFrame.x + style.indent, textFrame.top + used_);
            // A line taller than the whole frame (only a spacer can be) fills its page alone
            // rather than ending the document.
            used_ += style.lineHeight;
        }
        pending_ = style.after;
    }

    void finish() {
        if (open_)
            endPage();
    }

private:
    void endPage() {
        if (footer_)
            drawFooter(cr_, *footer_, page_);
        cairo_show_page(cr_);
        ++page_;
        used_ = 0;
        pending_ = 0;
        open_ = false;
    }

    cairo_t* cr_;
    const std::optional<std::string>& footer_;
    int page_ = 1;
    double used_ = 0;
    double pending_ = 0;
    bool open_ = false;
};

} // namespace

std::vector<std::uint8_t> render(const std::vector<Block>& blocks, const Metadata& metadata,
                                 const std::optional<std::string>& footer) {
    std::vector<std::uint8_t> buffer;
    Surface surface(cairo_pdf_surface_create_for_stream(appendToBuffer, &buffer, pageSize.width,
                                                        pageSize.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw ComposerError::couldNotCreateContext();
    Context cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        throw ComposerError::couldNotCreateContext();

    const std::string creator = "Stowlark " + std::string(StowlarkKit::version);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, metadata.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR,
                                   metadata.author.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT,
                                   metadata.subject.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, creator.c_str());

    Pages pages(cr.get(), footer);
    for (const auto& paragraph : composeParagraphs(blocks))
        pages.set(paragraph);
    pages.finish();

    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw ComposerError::couldNotCreateContext();
    return buffer;
}

} // namespace stowlark::PDFComposer
