// The wizard pages share one look: an instruction line, then a group of labelled boxes.
#pragma once

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestrova::gui {

// Read-only boxes show what was found; "---" when nothing is known.
inline constexpr const char* kNoValue = "---";

class UpdatePageLayout {
public:
    UpdatePageLayout(QWidget* page, const QString& instruction, const QString& groupTitle)
        : m_group(new QGroupBox(groupTitle, page)), m_grid(new QGridLayout(m_group)) {
        auto* layout = new QVBoxLayout(page);
        auto* text = new QLabel(instruction, page);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addWidget(m_group);
        layout->addStretch(1);
    }

    // A labelled box in the next row; `unit` follows the box when given.
    QLineEdit* AddBox(const QString& label, bool readOnly, const QString& unit = {}) {
        const int row = m_grid->rowCount();
        auto* box = new QLineEdit(m_group);
        box->setReadOnly(readOnly);
        m_grid->addWidget(new QLabel(label, m_group), row, 0);
        m_grid->addWidget(box, row, 1);
        if (!unit.isEmpty()) {
            m_grid->addWidget(new QLabel(unit, m_group), row, 2);
        }
        return box;
    }
    // Any other widget across the box column of the next row.
    void AddRow(QWidget* widget) { m_grid->addWidget(widget, m_grid->rowCount(), 0, 1, 3); }

    QGroupBox* Group() const { return m_group; }
    QGridLayout* Grid() const { return m_grid; }

private:
    QGroupBox* m_group;
    QGridLayout* m_grid;
};

} // namespace kestrova::gui
