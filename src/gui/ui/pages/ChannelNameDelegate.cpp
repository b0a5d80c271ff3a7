/*
 * Shortens the Controller List's row names to fit their cell. initStyleOption asks the style for
 * the text rectangle of each cell and replaces the option's text with what Shortened returns.
 * Shortened splits the name with SplitChannelRowName and elides only the link part for as long as
 * that still leaves something readable. ShownText builds the same style option from the owning
 * view outside painting, so callers get the text a cell draws at the present column width.
 */
#include "ui/pages/ChannelNameDelegate.h"

#include "monitor/ControllerListRules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

namespace kestrova::gui {

// A name that fits comes back unchanged. Otherwise the controller part keeps its full width and
// the link is middle-elided into what is left: a 200-pixel cell with a 150-pixel controller part
// leaves 50 pixels for the link.
QString CChannelNameDelegate::Shortened(const QString& name, const QFontMetrics& metrics,
                                        int width) {
    if (metrics.horizontalAdvance(name) <= width) {
        return name;
    }
    const QByteArray utf8 = name.toUtf8();
    const ChannelNameParts parts =
        SplitChannelRowName(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    const QString link =
        QString::fromUtf8(parts.link.data(), static_cast<qsizetype>(parts.link.size()));
    const QString controller =
        QString::fromUtf8(parts.controller.data(), static_cast<qsizetype>(parts.controller.size()));
    // When the controller part alone nearly fills the cell, this room is small or negative, and
    // the check below sends the name to the fallback.
    const int linkRoom = width - metrics.horizontalAdvance(controller);
    const QString shortLink = metrics.elidedText(link, Qt::ElideMiddle, linkRoom);
    // A link cut down to nothing but the ellipsis says nothing; then the rest gives way too.
    if (!link.isEmpty() && shortLink.size() > 1) {
        return shortLink + controller;
    }
    // The fallback drops the link altogether and cuts the controller part at its end, trimmed of
    // surrounding spaces.
    return metrics.elidedText(controller.trimmed(), Qt::ElideRight, width);
}

void CChannelNameDelegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QWidget* widget = option->widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // Where the style draws the text, less the margins it keeps inside that rectangle.
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    // One pixel more than the focus frame margin, kept on both sides of the text rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    option->text = Shortened(option->text, option->fontMetrics, text.width() - 2 * margin);
}

QString CChannelNameDelegate::ShownText(const QModelIndex& index) const {
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    // Without a view as parent there is no column width to fit, so the full name is returned.
    if (view == nullptr) {
        return index.data().toString();
    }
    // The option is filled as the view fills it for painting (viewport state, cell rectangle,
    // font, metrics, icon size, display feature), so the style reports the same text rectangle
    // here as when it draws.
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.widget = view;
    option.rect = view->visualRect(index);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.decorationSize = view->iconSize();
    option.features |= QStyleOptionViewItem::HasDisplay;
    initStyleOption(&option, index);
    return option.text;
}

} // namespace kestrova::gui
