import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvora

// A window in the app's theme: its colours come from App and style the Material controls.
ApplicationWindow {
    color: App.colors.background
    Material.theme: App.dark ? Material.Dark : Material.Light
    Material.primary: App.colors.primary
    Material.accent: App.colors.primary
    Material.background: App.colors.background
    Material.foreground: App.colors.onSurface
    // Buttons show their texts as written, also in Qt's own dialogs (Material would capitalise them).
    font.capitalization: Font.MixedCase
}
