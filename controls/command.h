/*
 * Declares a button widget that keeps its look as an image and reports changes and input through
 * signals. The face code works from a FaceState in two steps. PrepareForPaint settles the colours
 * and the caption and picture rectangles, then RenderFace draws from them, so the order matters.
 * The widget's state sits behind a private struct, and changes are announced by comparing a
 * snapshot of the properties taken before with the values after.
 */
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "command_picture.h"
#include "property_bag.h"
#include "syscolors.h"

namespace controls {

// The push-button of every window: a self-painted face in one of four looks.
class Command : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool EnabledCtrl READ EnabledCtrl WRITE setEnabledCtrl NOTIFY enabledCtrlChanged)
    Q_PROPERTY(
        bool ShowFocusRect READ ShowFocusRect WRITE setShowFocusRect NOTIFY showFocusRectChanged)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption NOTIFY captionChanged)
    Q_PROPERTY(int ButtonStyle READ ButtonStyle WRITE setButtonStyle NOTIFY buttonStyleChanged)
    Q_PROPERTY(int PicturePosition READ PicturePosition WRITE setPicturePosition NOTIFY
                   picturePositionChanged)
    Q_PROPERTY(uint XPColor_Pressed READ XPColor_Pressed WRITE setXPColor_Pressed NOTIFY
                   xpColorPressedChanged)
    Q_PROPERTY(
        uint XPColor_Hover READ XPColor_Hover WRITE setXPColor_Hover NOTIFY xpColorHoverChanged)
    Q_PROPERTY(bool XPDefaultColors READ XPDefaultColors WRITE setXPDefaultColors NOTIFY
                   xpDefaultColorsChanged)
    Q_PROPERTY(uint MaskColor READ MaskColor WRITE setMaskColor NOTIFY maskColorChanged)
    Q_PROPERTY(bool UseMaskColor READ UseMaskColor WRITE setUseMaskColor NOTIFY useMaskColorChanged)

public:
    explicit Command(QWidget* parent = nullptr);
    // Declared here because the unique_ptr to Private needs the complete struct when it is
    // destroyed; the body must stay where Private is defined.
    ~Command() override;

    void Refresh();

    bool EnabledCtrl() const;
    void setEnabledCtrl(bool New_Enabled);
    // Look 3 ignores this setting: its focus mark is a coloured ring. The other looks draw a
    // dotted frame 4 pixels in from the edge, over caption and picture.
    bool ShowFocusRect() const;
    void setShowFocusRect(bool New_ShowFocusRect);
    // An ampersand marks the underlined letter. With an empty caption the picture is centred and
    // its position setting has no effect.
    QString Caption() const;
    void setCaption(const QString& New_Caption);
    int ButtonStyle() const;
    void setButtonStyle(int New_ButtonStyle);
    // 0 puts the picture above the caption, 1 left, 2 right, 3 below, with a gap of 4. For 1, at
    // width 100 with a 16-wide picture and a 40-wide caption, the picture starts at 20 and the
    // caption at 40. Any other value centres the caption and leaves the picture where it was.
    int PicturePosition() const;
    void setPicturePosition(int New_PicturePosition);
    // Not a Q_PROPERTY and without a change signal, so code that watches properties does not see a
    // new picture.
    CommandPicturePtr Picture() const;
    void setPicture(CommandPicturePtr New_Picture);
    // Also colours the ring of a focused look 3 button that is neither pressed nor hovered; the
    // pressed face has no ring.
    OleColor XPColor_Pressed() const;
    void setXPColor_Pressed(OleColor New_XPColor_Pressed);
    OleColor XPColor_Hover() const;
    void setXPColor_Hover(OleColor New_XPColor_Hover);
    // While this is on, preparing an enabled look 3 face overwrites both the pressed and the hover
    // colour with the defaults.
    bool XPDefaultColors() const;
    void setXPDefaultColors(bool New_XPDefaultColors);
    // Bitmap pixels of exactly this colour are left out of the enabled face; icons and disabled
    // pictures ignore it.
    OleColor MaskColor() const;
    void setMaskColor(OleColor New_MaskColor);
    // When off, preparing an enabled bitmap face takes the mask from the bitmap's top left pixel
    // laid over white, so a fully transparent corner makes white the mask.
    bool UseMaskColor() const;
    void setUseMaskColor(bool New_V);

    // Stored settings: read when the host window loads, written when its design is saved.
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // The access key derived from the caption (lower case), or a null QChar.
    QChar AccessKey() const;

    // Interaction flags, for tests.
    bool HasFocus() const;
    bool IsPressed() const;
    // In looks 1 and 2 the border shows only while hovered or pressed.
    bool IsHovered() const;

    // The face as last painted, at the widget's device-pixel ratio, and how many times it has
    // been painted; for tests and tools.
    const QImage& Face() const;
    quint64 FacePaintCount() const;

signals:
    // Once per change of the property's value, whoever changed it.
    void enabledCtrlChanged(bool enabledCtrl);
    void showFocusRectChanged(bool showFocusRect);
    void captionChanged(const QString& caption);
    void buttonStyleChanged(int buttonStyle);
    void picturePositionChanged(int picturePosition);
    void xpColorPressedChanged(uint xpColorPressed);
    void xpColorHoverChanged(uint xpColorHover);
    void xpDefaultColorsChanged(bool xpDefaultColors);
    void maskColorChanged(uint maskColor);
    void useMaskColorChanged(bool useMaskColor);

    void Click();
    // The arguments are non-const references, so a handler can change the emitter's values and
    // later handlers see the change. This needs direct connections, as queued ones cannot carry
    // such references.
    void KeyDown(short& KeyCode, short& Shift);
    void KeyUp(short& KeyCode, short& Shift);
    void MouseDown(short& Button, short& Shift, float& x, float& y);
    void MouseMove(short& Button, short& Shift, float& x, float& y);
    void MouseUp(short& Button, short& Shift, float& x, float& y);
    void MouseIn(short& Shift);
    void MouseOut(short& Shift);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplySize();
    void Paint();
    void UpdateAccessKey();
    void ReleaseHandling(short button, short shift, float x, float y, QPoint globalPos);
    bool PointerIsOver(QPoint globalPos) const;
    void ClearHover();
    struct Properties;
    Properties Snapshot() const;
    void NotifyChanges(const Properties& before);

    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace controls
