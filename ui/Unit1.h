#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

// The program's one window. Its controls and their look are declared in Unit1.ui; the class
// only wires the buttons to their handlers. Tests find the controls by object name.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

public slots:
    // Each handler is given the control that was clicked, and ignores it.

    // The save buttons: each asks where the save goes (WhereTheSaveGoes, which may ask the
    // player), then hands that place, the chosen player and the texts of its boxes to one save
    // command, and lets the errors of both escape to the error box.
    void Button3Click(QObject *sender);
    void Button2Click(QObject *sender);
    void Button1Click(QObject *sender);

    // The version toggle: the clicked button becomes disabled, the other one enabled.
    void V2Click(QObject *sender);
    void V1Click(QObject *sender);

protected:
    // Keeps the window at its stored place where it fits the screen, else moves it into it;
    // where even the whole frame is larger than the screen, makes it as large as fits and lets
    // its controls scroll.
    void showEvent(QShowEvent *event) override;

private:
    // Puts the controls, at their places, into an area that scrolls over the whole window.
    void ScrollContents();

    std::unique_ptr<Ui::TForm1> ui;
    QSize designed_size_;
};

// The main window, once the application has created it.
extern TForm1 *Form1;
