#pragma once
// Builds a dialog template's controls as Qt widgets, at run time, from the active resource
// module.
//
// Dialog units become pixels the way the templates were drawn: horizontally a quarter of the
// dialog font's average character width, vertically an eighth of its height. A form with a
// fixed working size in pixels (its template gives pixelSize) is scaled to exactly that size
// instead, so that its controls keep their order and relative positions whatever font the
// system substitutes.
//
// Every control with an id gets the id as its object name ("1019"), so code and tests find it
// with findChild<...>("1019"). User-interface thread only.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

#include "app/ResourceTemplates.h"

class CResourceModule;
class QDialog;
class QWidget;

// The frame of the program's dialogs: a title and a close box; they are never resized.
inline constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;

// Dialog units to pixels for one template.
class CDialogUnits {
public:
    explicit CDialogUnits(const DialogTemplate& dialog);

    QFont Font() const { return font_; }
    QRect ToPixels(const QRect& units) const;
    QSize ToPixels(const QSize& units) const;

private:
    QFont font_;
    double pixelsPerUnitX_;
    double pixelsPerUnitY_;
};

// The font a template asks for; a face the system lacks is replaced by one of the same kind
// (fixed-pitch for a fixed-pitch template).
QFont DialogFont(const DialogTemplate& dialog);

// Creates the controls of `dialog` as children of `parent`, sets the parent's font, and returns
// the size of the dialog's client area in pixels.
QSize BuildDialogControls(const DialogTemplate& dialog, const CResourceModule& resources,
                          QWidget* parent);

// Builds template `id` of the module into `dialog`: its caption, its controls and its fixed
// size. The template, or nothing (and `dialog` left empty) when the module lacks it.
std::optional<DialogTemplate> BuildDialog(int id, const CResourceModule& resources,
                                          QDialog& dialog);

// The object name of a control with this id.
QString ControlName(int id);
