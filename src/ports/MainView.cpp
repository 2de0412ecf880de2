#include "ports/MainView.h"

QColor ToColor(StatusColour colour) {
    switch (colour) {
    case StatusColour::Green:
        return QColor(0, 255, 0);
    case StatusColour::Yellow:
        return QColor(255, 255, 0);
    case StatusColour::Red:
        return QColor(255, 0, 0);
    }
    return QColor(255, 0, 0);
}
