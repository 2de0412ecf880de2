// Built against the core library alone, this must not compile: the core links Qt Core only.
#include <QWidget>

QWidget* MakeWidget() {
    return new QWidget;
}
