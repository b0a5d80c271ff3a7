// A titled group of labelled lamps, filled column by column.
#pragma once

#include <QGroupBox>

#include <span>
#include <string_view>
#include <vector>

namespace kestrova::gui {

class CLampIndicator;

class CLampGroup : public QGroupBox {
    Q_OBJECT
public:
    // objectPrefix names the lamps objectPrefix0, objectPrefix1, ... in label order.
    CLampGroup(const QString& title, std::span<const std::string_view> labels, int columns,
               const QString& objectPrefix, QWidget* parent = nullptr);

    int LampCount() const { return static_cast<int>(m_lamps.size()); }
    CLampIndicator& LampAt(int index) const { return *m_lamps.at(static_cast<std::size_t>(index)); }

private:
    std::vector<CLampIndicator*> m_lamps;
};

} // namespace kestrova::gui
