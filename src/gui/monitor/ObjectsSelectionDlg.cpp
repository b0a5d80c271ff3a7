/*
 * Lays out one grid row per graph, each with an object list, a channel box, a scale list, and a
 * colour swatch with its "..." button; every row starts from the shared settings object. Colours
 * are written to the settings as soon as they are picked. Object, channel and scale reach the
 * settings only through accept, which limits the channel to the chosen object's range. Changing a
 * row's object refreshes the channel box's tooltip with that object's channel range.
 */
#include "monitor/ObjectsSelectionDlg.h"

#include "monitor/ColorRef.h"
#include "monitor/ColourSwatch.h"

#include "monitor/PlotObjects.h"
#include "settings/AppIni.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::gui {
namespace {

// These are the grid columns; the colour heading spans kColourColumn and the column after it,
// where each row's "..." button goes.
enum Column { kLabelColumn, kObjectColumn, kChannelColumn, kScaleColumn, kColourColumn };

QLabel* Heading(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

CObjectsSelectionDlg::CObjectsSelectionDlg(CAppIni& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(QStringLiteral("Objects Selection Dialog"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->addWidget(Heading("Object Name", this), 0, kObjectColumn);
    grid->addWidget(Heading("Channel", this), 0, kChannelColumn);
    grid->addWidget(Heading("Scale", this), 0, kScaleColumn);
    grid->addWidget(Heading("Color", this), 0, kColourColumn, 1, 2);
    // Row 0 holds the headings, so graph k is built in grid row k + 1.
    for (int graph = 0; graph < kGraphs; ++graph) {
        BuildRow(*grid, graph);
    }
    grid->setColumnStretch(kObjectColumn, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CObjectsSelectionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CObjectsSelectionDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addWidget(buttons);
}

void CObjectsSelectionDlg::BuildRow(QGridLayout& grid, int graph) {
    const int line = graph + 1;
    GraphRow& row = m_rows[graph];
    grid.addWidget(new QLabel(QStringLiteral("Graph %1:").arg(line), this), line, kLabelColumn);

    row.object = new QComboBox(this);
    for (const PlotObject& object : PlotObjects()) {
        row.object->addItem(QString::fromUtf8(object.name));
    }
    // The stored object index is clamped first because the channel clamp below depends on it; the
    // combo box then starts at the same row.
    const int objectRow = ClampObjectRow(m_settings.graphVariable[graph]);
    row.object->setCurrentIndex(objectRow);
    grid.addWidget(row.object, line, kObjectColumn);

    row.channel = new QLineEdit(this);
    row.channel->setText(QString::number(ClampChannel(objectRow, m_settings.graphChannel[graph])));
    row.channel->setAlignment(Qt::AlignRight);
    // Eleven characters fit any int with its sign, for example -2147483648.
    row.channel->setMaxLength(11);
    row.channel->setFixedWidth(
        row.channel->fontMetrics().horizontalAdvance(QStringLiteral("0000")) +
        row.channel->fontMetrics().height());
    grid.addWidget(row.channel, line, kChannelColumn);

    row.scale = new QComboBox(this);
    for (const PlotScale& scale : PlotScales()) {
        row.scale->addItem(QString::fromUtf8(scale.name));
    }
    row.scale->setCurrentIndex(ClampScaleRow(m_settings.graphScale[graph]));
    grid.addWidget(row.scale, line, kScaleColumn);

    row.swatch = new CColourSwatch(this);
    // The stored value is 0x00BBGGRR, so, for example, 0x000000FF shows as pure red.
    row.swatch->SetColour(FromColorRef(static_cast<uint32_t>(m_settings.graphColor[graph])));
    grid.addWidget(row.swatch, line, kColourColumn);

    auto* choose = new QPushButton(QStringLiteral("..."), this);
    choose->setAutoDefault(false);
    choose->setToolTip(tr("Choose the colour of graph %1").arg(line));
    choose->setFixedWidth(choose->fontMetrics().horizontalAdvance(QStringLiteral("...")) +
                          choose->fontMetrics().height() * 2);
    grid.addWidget(choose, line, kColourColumn + 1);

    connect(choose, &QPushButton::clicked, this, [this, graph] { ChooseColour(graph); });
    // The lambda ignores the new index, and ShowChannelRange reads the current one back.
    connect(row.object, &QComboBox::currentIndexChanged, this,
            [this, graph] { ShowChannelRange(graph); });
    // Sets the tooltip for the starting object, because setCurrentIndex above ran before the
    // connection existed.
    ShowChannelRange(graph);
}

void CObjectsSelectionDlg::ShowChannelRange(int graph) {
    const PlotObject& object = PlotObjectAt(m_rows[graph].object->currentIndex());
    // For example, an object with channels 1 to 1 reads "Channel 1 only", and one with channels 0
    // to 3 reads "Channels 0 to 3".
    m_rows[graph].channel->setToolTip(
        object.minChannel == object.maxChannel
            ? tr("Channel %1 only").arg(object.minChannel)
            : tr("Channels %1 to %2").arg(object.minChannel).arg(object.maxChannel));
}

void CObjectsSelectionDlg::ChooseColour(int graph) {
    const QColor chosen =
        QColorDialog::getColor(m_rows[graph].swatch->Colour(), this, tr("Graph %1").arg(graph + 1));
    // An invalid colour means the colour dialog was cancelled, so the stored colour stays.
    if (chosen.isValid()) {
        StoreColour(graph, chosen);
    }
}

void CObjectsSelectionDlg::StoreColour(int graph, const QColor& colour) {
    m_settings.graphColor[graph] = ToColorRef(colour);
    m_rows[graph].swatch->SetColour(colour);
}

void CObjectsSelectionDlg::accept() {
    for (int graph = 0; graph < kGraphs; ++graph) {
        const GraphRow& row = m_rows[graph];
        // std::max turns the -1 of a combo box with no current item into 0, so a stored index is
        // never negative.
        const int objectRow = std::max(row.object->currentIndex(), 0);
        const int channel = ParseChannelText(row.channel->text().toStdString());
        m_settings.graphVariable[graph] = objectRow;
        m_settings.graphChannel[graph] = ClampChannel(objectRow, channel);
        m_settings.graphScale[graph] = std::max(row.scale->currentIndex(), 0);
    }
    QDialog::accept();
}

} // namespace kestrova::gui
