#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

// A control of the window by its object name; a test cannot go on without it.
template <class T = QWidget> T *FormControl(const QWidget &form, const QString &name)
{
    T *widget = form.findChild<T *>(name);
    if (widget == nullptr)
        qFatal("no control %s of the expected class", qPrintable(name));
    return widget;
}
