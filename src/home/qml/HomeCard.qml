import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Kelvora

// A rounded card surface with a Material shadow of the given elevation.
Rectangle {
    id: surface
    property int elevation: 1
    radius: 12
    color: App.colors.card
    border.width: App.dark ? 1 : 0
    border.color: App.colors.outlineVariant
    layer.enabled: elevation > 0
    layer.effect: ElevationEffect { elevation: surface.elevation }
}
