import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import Kelvora.Pdf
import "../app"
import "../pdf"
import "../annotations"

// Two documents side by side under one toolbar. Everything it shows comes from its
// ComparisonScreen; input goes straight back to it.
Page {
    id: page
    objectName: "comparisonPage"
    property string firstFile
    property string secondFile
    property string firstName
    property string secondName
    readonly property alias screen: screen
    readonly property bool rtl: Qt.application.layoutDirection === Qt.RightToLeft

    readonly property int panelWidth: 300
    // Below this width the side panels overlay the panes instead of narrowing them.
    readonly property bool narrow: width < 1200

    readonly property color blue: "#2196F3"
    readonly property color green: "#4CAF50"
    readonly property color grey: "#9E9E9E"
    readonly property color darkGrey: "#757575"
    readonly property color frameGrey: "#E0E0E0"

    background: Rectangle { color: App.colors.background }

    ComparisonScreen {
        id: screen
        firstFile: page.firstFile
        secondFile: page.secondFile
        firstName: page.firstName
        secondName: page.secondName
        windowMemory: WindowMemory
        snackBars: SnackBars
    }
    Component.onCompleted: screen.attach()
    Component.onDestruction: screen.detach()

    // Leaving waits for a save under way; over the whole page, bars included.
    FinishingWritesOverlay { parent: page; shown: screen.finishingSave }

    PasswordDialog { controller: screen.firstController }
    PasswordDialog { controller: screen.secondController }

    FindBarState {
        id: finder
        firstSearch: screen.firstController ? screen.firstController.search ?? null : null
        secondSearch: screen.secondController ? screen.secondController.search ?? null : null
        firstActive: screen.firstPaneActive
    }

    // Leaving asks first when annotations are not saved. `proceed` continues what asked to leave
    // (closing the window); without it the page goes back.
    property var leaveProceed: null
    function requestLeave(proceed) {
        leaveProceed = proceed || null
        screen.requestLeave()
    }
    Connections {
        target: screen
        function onLeaveApproved() {
            const proceed = page.leaveProceed
            page.leaveProceed = null
            if (proceed)
                proceed()
            else
                page.StackView.view.pop()
        }
    }

    component IconToolButton: ToolButton {
        property string tip
        property color tint: App.colors.onSurface
        font.family: Icons.fontFamily
        font.pixelSize: 24
        Material.foreground: tint
        Tip { below: true; text: parent.tip }
        // Screen readers would read the icon's glyph: they get the tooltip's words instead.
        Accessible.name: tip
        Accessible.description: tip
    }
    component Gap: Item { implicitWidth: 8; implicitHeight: 1 }

    header: ToolBar {
        objectName: "comparisonAppBar"
        Material.elevation: 0
        Material.background: App.colors.surface
        Material.foreground: App.colors.onSurface
        height: 56

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0
            IconToolButton {
                objectName: "backButton"
                text: Icons.arrowBack
                tip: Strings.s.back
                transform: Scale { origin.x: 24; xScale: page.rtl ? -1 : 1 }
                onClicked: page.requestLeave(null)
            }
            Label {
                objectName: "titleLabel"
                text: Strings.s.comparisonTitle
                font.pixelSize: 22
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: 8
            }
            RowLayout {
                objectName: "comparisonToolbar"
                spacing: 0
                IconToolButton {
                    objectName: "scrollSyncButton"
                    text: screen.scrollSyncEnabled ? Icons.sync : Icons.syncDisabled
                    tint: screen.scrollSyncEnabled ? page.green : page.grey
                    tip: screen.scrollSyncEnabled ? Strings.s.syncScrollOnTooltip : Strings.s.syncScrollOffTooltip
                    onClicked: screen.toggleScrollSync()
                }
                IconToolButton {
                    objectName: "zoomSyncButton"
                    text: screen.zoomSyncEnabled ? Icons.link : Icons.linkOff
                    tint: screen.zoomSyncEnabled ? page.blue : page.grey
                    tip: screen.zoomSyncEnabled ? Strings.s.zoomSyncOnTooltip : Strings.s.zoomSyncOffTooltip
                    onClicked: screen.toggleZoomSync()
                }
                Gap {}
                IconToolButton {
                    objectName: "zoomInButton"
                    text: Icons.zoomIn
                    tip: Strings.s.zoomIn
                    onClicked: screen.zoomIn()
                }
                IconToolButton {
                    objectName: "zoomOutButton"
                    text: Icons.zoomOut
                    tip: Strings.s.zoomOut
                    onClicked: screen.zoomOut()
                }
                IconToolButton {
                    objectName: "fitButton"
                    text: Icons.fitScreen
                    tip: Strings.s.fitToScreen
                    onClicked: screen.fitToScreen()
                }
                IconToolButton {
                    objectName: "findButton"
                    text: Icons.search
                    tip: Strings.s.findText
                    onClicked: findBar.activate()
                }
                Gap { implicitWidth: 16 }
                IconToolButton {
                    objectName: "showDifferencesButton"
                    text: screen.differences.shown ? Icons.difference : Icons.visibilityOff
                    tint: screen.differences.shown ? PdfPalette.inserted : page.grey
                    tip: screen.differences.shown ? Strings.s.hideDifferences : Strings.s.showDifferences
                    Accessible.name: tip
                    onClicked: screen.differences.toggleShown()
                }
                IconToolButton {
                    objectName: "previousChangeButton"
                    text: Icons.changeUp
                    tip: Strings.s.previousChange
                    Accessible.name: tip
                    enabled: screen.differences.total > 0
                    onClicked: screen.differences.previous()
                }
                IconToolButton {
                    objectName: "nextChangeButton"
                    text: Icons.changeDown
                    tip: Strings.s.nextChange
                    Accessible.name: tip
                    enabled: screen.differences.total > 0
                    onClicked: screen.differences.next()
                }
                IconToolButton {
                    objectName: "differencesPanelButton"
                    text: Icons.changeList
                    tip: Strings.s.changesPanel
                    Accessible.name: tip
                    tint: screen.differences.panelVisible ? App.colors.primary : App.colors.onSurface
                    onClicked: screen.differences.togglePanel()
                }
                Gap { implicitWidth: 16 }
                ThemeModeButton {}
                Gap {}
                IconToolButton {
                    objectName: "saveAnnotationsButton"
                    text: Icons.save
                    tint: page.green
                    tip: Strings.s.saveAnnotations
                    onClicked: screen.saveAnnotatedDocuments()
                }
                Gap {}
                IconToolButton {
                    objectName: "clearAnnotationsButton"
                    text: Icons.clearAll
                    tint: StatusColors.error
                    tip: Strings.s.clearAnnotations
                    onClicked: screen.openClearAnnotationsDialog()
                }
                Gap {}
                IconToolButton {
                    objectName: "annotationColorsButton"
                    text: Icons.colorLens
                    tint: "#FF6E40"
                    tip: Strings.s.annotationColorSelection
                    onClicked: screen.openAnnotationColorDialog()
                }
                Gap {}
                IconToolButton {
                    objectName: "annotationPanelButton"
                    text: Icons.bookmark
                    tip: Strings.s.savedAnnotations
                    onClicked: screen.toggleAnnotationPanel()
                }
            }
        }
    }

    // One half of the heading strip: icon, document name, and its page once it has loaded.
    component PaneHeading: RowLayout {
        id: heading
        property color tint
        property string name
        property string path
        property int current
        property int total
        spacing: 8
        Label {
            text: Icons.pictureAsPdf
            font.family: Icons.fontFamily
            font.pixelSize: 20
            color: parent.tint
        }
        Label {
            objectName: "paneName"
            text: parent.name
            font.pixelSize: 14
            font.bold: true
            elide: Text.ElideRight
            Layout.fillWidth: true
            HoverHandler { id: nameHover }
            Tip { hovered: nameHover.hovered; below: true; text: heading.path }
        }
        Label {
            // Emptied rather than hidden: the row then keeps its layout when a document loads.
            objectName: "panePageIndicator"
            text: parent.total > 0 ? Strings.fill(Strings.s.pageOfTotal, { current: parent.current, total: parent.total })
                                   : ""
            font.pixelSize: 12
            color: page.darkGrey
        }
    }

    // A framed pane; clicks are seen on top of the viewer without taking them from it.
    component ViewerPane: Rectangle {
        id: pane
        property bool first
        property var controller
        property bool highlighted
        property string name
        property string failure  // the message key of why the file could not be opened
        property var map  // where the changes stand in this pane's document
        color: "transparent"
        border.width: 2
        border.color: highlighted ? (first ? PdfPalette.firstDocument : PdfPalette.secondDocument) : page.frameGrey
        Accessible.role: Accessible.Pane
        Accessible.name: first ? screen.firstName : screen.secondName

        Loader {
            anchors.fill: parent
            anchors.margins: 2
            anchors.rightMargin: 2 + ruler.width
            active: pane.controller instanceof DocumentViewerController
            sourceComponent: DocumentViewer {
                objectName: pane.first ? "firstViewer" : "secondViewer"
                Accessible.role: Accessible.Pane
                Accessible.name: pane.first ? screen.firstName : screen.secondName
                controller: pane.controller
                backgroundColor: App.colors.surfaceContainerLow
            }
        }
        // The change map along the pane's edge: where the changes stand in the whole document and
        // which part is in view. A press or drag goes there; the other pane follows.
        Item {
            id: ruler
            objectName: pane.first ? "firstChangeMap" : "secondChangeMap"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            anchors.margins: 2
            width: 14
            Rectangle {
                anchors.fill: parent
                color: App.colors.surfaceContainerHigh
                visible: pane.map && pane.map.laidOut
            }
            ChangeMapView {
                anchors.fill: parent
                map: pane.map
            }
            Rectangle {
                objectName: "changeMapViewPart"
                visible: pane.map && pane.map.laidOut
                y: pane.map ? Math.min(pane.map.viewTop, parent.height - height) : 0
                width: parent.width
                height: pane.map ? Math.max(8, pane.map.viewHeight) : 0
                color: Qt.rgba(App.colors.onSurface.r, App.colors.onSurface.g, App.colors.onSurface.b, 0.14)
                border.width: 1
                border.color: App.colors.outline
            }
            Rectangle {  // the current change
                visible: pane.map && pane.map.currentY >= 0
                y: pane.map ? pane.map.currentY - 2 : 0
                x: -2
                width: parent.width + 4
                height: 4
                radius: 2
                color: App.colors.onSurface
            }
            MouseArea {
                anchors.fill: parent
                enabled: pane.map && pane.map.laidOut
                cursorShape: Qt.PointingHandCursor
                onPressed: (mouse) => pane.map.press(mouse.y)
                onPositionChanged: (mouse) => { if (pressed) pane.map.drag(mouse.y) }
            }
        }
        // A file that could not be opened: which one, and why, where its pages would be.
        ColumnLayout {
            objectName: pane.first ? "firstLoadError" : "secondLoadError"
            visible: pane.failure !== ""
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 8
            Label {
                text: Icons.errorOutline
                font.family: Icons.fontFamily
                font.pixelSize: 48
                color: StatusColors.error
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "loadErrorTitle"
                text: Strings.fill(Strings.s.loadFailedTitle, { name: pane.name })
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            Label {
                objectName: "loadErrorReason"
                text: pane.failure !== "" ? Strings.s[pane.failure] : ""
                font.pixelSize: 14
                color: App.colors.onSurfaceVariant
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }
        // PDFs dragged here replace this pane's document (two fill both panes).
        DropArea {
            id: paneDrop
            objectName: pane.first ? "firstDropArea" : "secondDropArea"
            anchors.fill: parent
            keys: ["text/uri-list"]
            onDropped: (drop) => {
                screen.dropFiles(pane.first, drop.urls)
                drop.accept(Qt.CopyAction)
            }
        }
        Rectangle {
            anchors.fill: parent
            visible: paneDrop.containsDrag
            color: pane.first ? Qt.rgba(0.13, 0.59, 0.95, 0.12) : Qt.rgba(0.30, 0.69, 0.31, 0.12)
            border.width: 3
            border.color: pane.first ? PdfPalette.firstDocument : PdfPalette.secondDocument
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            gesturePolicy: TapHandler.DragThreshold
            grabPermissions: PointerHandler.ApprovesTakeOverByAnything
            onTapped: screen.primaryClick(pane.first)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            grabPermissions: PointerHandler.ApprovesTakeOverByAnything
            onTapped: (point) => {
                const inWindow = pane.mapToItem(null, point.position.x, point.position.y)
                screen.secondaryClick(pane.first, Qt.point(point.position.x - 2, point.position.y - 2), inWindow)
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            objectName: "comparisonArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                objectName: "headingStrip"
                Layout.fillWidth: true
                implicitHeight: headings.implicitHeight + 16
                color: App.colors.surfaceContainerHighest
                RowLayout {
                    id: headings
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    spacing: 16
                    // Each heading stands over its pane, also after the divider moved.
                    PaneHeading {
                        objectName: "firstHeading"
                        Layout.fillWidth: true
                        Layout.preferredWidth: panes.firstWidth
                        tint: PdfPalette.firstDocument
                        name: screen.firstTitle
                        path: screen.firstFile
                        current: screen.firstPage
                        total: screen.firstPageCount
                    }
                    PaneHeading {
                        objectName: "secondHeading"
                        Layout.fillWidth: true
                        Layout.preferredWidth: panes.shared - panes.firstWidth
                        tint: PdfPalette.secondDocument
                        name: screen.secondTitle
                        path: screen.secondFile
                        current: screen.secondPage
                        total: screen.secondPageCount
                    }
                }
            }

            FindBar {
                id: findBar
                Layout.fillWidth: true
                finder: finder
                firstName: screen.firstName
                secondName: screen.secondName
            }

            Item {
                id: panes
                objectName: "panes"
                Layout.fillWidth: true
                Layout.fillHeight: true
                // The divider takes its width first; the panes share the rest by their weights.
                readonly property real shared: Math.max(0, width - divider.width)
                readonly property real firstWidth: shared * screen.firstPaneWeight
                                                   / (screen.firstPaneWeight + screen.secondPaneWeight)

                ViewerPane {
                    objectName: "firstPane"
                    first: true
                    controller: screen.firstController
                    highlighted: screen.firstPaneActive
                    name: screen.firstName
                    failure: screen.firstLoadFailure
                    map: screen.differences.firstMap
                    x: 0
                    width: panes.firstWidth
                    height: panes.height
                }
                Rectangle {
                    id: divider
                    objectName: "divider"
                    x: panes.firstWidth
                    width: 8
                    height: panes.height
                    color: page.frameGrey
                    Rectangle {
                        anchors.centerIn: parent
                        width: 3
                        height: parent.height
                        color: page.darkGrey
                    }
                    MouseArea {
                        id: dividerArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.SplitHCursor
                        property real lastX
                        onPressed: (mouse) => {
                            lastX = mapToItem(panes, mouse.x, 0).x
                            screen.setDividerDragging(true)
                        }
                        onPositionChanged: (mouse) => {
                            if (!pressed)
                                return
                            const x = mapToItem(panes, mouse.x, 0).x
                            screen.resizePanes(x - lastX)
                            lastX = x
                        }
                        onReleased: screen.setDividerDragging(false)
                        onCanceled: screen.setDividerDragging(false)
                        onDoubleClicked: screen.equalizePanels()
                    }
                }
                ViewerPane {
                    objectName: "secondPane"
                    first: false
                    controller: screen.secondController
                    highlighted: !screen.firstPaneActive
                    name: screen.secondName
                    failure: screen.secondLoadFailure
                    map: screen.differences.secondMap
                    x: panes.firstWidth + divider.width
                    width: panes.shared - panes.firstWidth
                    height: panes.height
                }
            }
        }

        // Room for the side panels beside the panes, where the window is wide enough.
        Item {
            visible: !page.narrow && screen.differences.panelVisible
            Layout.preferredWidth: page.panelWidth
            Layout.fillHeight: true
        }
        Item {
            visible: !page.narrow && screen.annotationPanelVisible
            Layout.preferredWidth: page.panelWidth
            Layout.fillHeight: true
        }
    }

    // The side panels stand in the room kept for them, or, in a narrow window, over the panes:
    // pushed aside, each pane would become too narrow to read.
    DifferencesPanelView {
        objectName: "differencesPanel"
        visible: screen.differences.panelVisible
        differences: screen.differences
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.rightMargin: screen.annotationPanelVisible ? page.panelWidth : 0
        width: page.panelWidth
    }
    AnnotationPanelView {
        objectName: "annotationPanel"
        visible: screen.annotationPanelVisible
        panel: screen.annotationPanel
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: page.panelWidth
    }

    // The floating button: editing the selected annotation wins over saving the selection.
    Button {
        id: floatingButton
        objectName: "floatingButton"
        readonly property bool editing: screen.floatingAction === "edit_annotation"
        visible: screen.floatingAction !== ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16 + (screen.annotationPanelVisible ? 300 : 0) + (screen.differences.panelVisible ? 300 : 0)
        anchors.bottomMargin: 16 + SnackBars.coveredHeight  // above a notice
        highlighted: true
        Material.accent: editing ? page.blue : StatusColors.warning
        Material.foreground: "white"
        Material.elevation: 6
        leftPadding: 16
        rightPadding: 20
        implicitHeight: 56
        text: editing ? Strings.s.editAnnotation : Strings.s.save
        font.capitalization: Font.MixedCase
        Tip { text: floatingButton.editing ? Strings.s.editAnnotation : Strings.s.saveAnnotation }
        contentItem: RowLayout {
            spacing: 8
            Label {
                text: floatingButton.editing ? Icons.edit : Icons.bookmarkAdd
                font.family: Icons.fontFamily
                font.pixelSize: 24
                color: "white"
            }
            Label {
                text: floatingButton.text
                font.bold: true
                color: "white"
            }
        }
        onClicked: editing ? screen.openEditAnnotationDialog() : screen.openSaveAnnotationDialog()
    }

    // A filled arrow button of the page bar, mirrored for right-to-left text.
    component PageButton: RoundButton {
        id: pageButton
        property string tip
        implicitWidth: 56
        implicitHeight: 56
        highlighted: true
        Material.accent: App.colors.primary
        Tip { text: pageButton.tip }
        Accessible.name: tip
        Accessible.description: tip
        contentItem: Text {
            text: pageButton.text
            font.family: Icons.fontFamily
            font.pixelSize: 32
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: App.colors.onPrimary
            opacity: pageButton.enabled ? 1 : 0.38
            transform: Scale { origin.x: pageButton.availableWidth / 2; xScale: page.rtl ? -1 : 1 }
        }
    }

    footer: Rectangle {
        id: pageBar
        objectName: "pageBar"
        implicitHeight: pageRow.implicitHeight + 32
        color: App.colors.surface
        Rectangle {  // the shadow cast upwards
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.top
            height: 4
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.1) }
            }
        }
        // How far the comparison has got, at the bar's start so it never covers the pages.
        RowLayout {
            objectName: "differencesStatusBar"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, pageRow.firstSpacerWidth - 24)
            spacing: 8
            visible: screen.differences.statusText.length > 0 && width > 60
            BusyIndicator {
                running: screen.differences.running
                visible: running
                implicitWidth: 24
                implicitHeight: 24
            }
            // The count, with each kind's colour and line style; a press opens the legend, where
            // kinds are shown and hidden.
            ItemDelegate {
                id: statusButton
                objectName: "differencesStatusButton"
                Layout.fillWidth: true
                enabled: screen.differences.total > 0
                hoverEnabled: true
                padding: 4
                leftPadding: 8
                rightPadding: 8
                background: Rectangle {
                    radius: 6
                    color: App.colors.onSurface
                    opacity: statusButton.pressed ? 0.10 : statusButton.hovered ? 0.05 : 0
                }
                contentItem: RowLayout {
                    spacing: 6
                    Label {
                        id: statusText
                        objectName: "differencesStatusText"
                        text: screen.differences.statusText
                        color: page.darkGrey
                        font.pixelSize: 13
                        elide: Text.ElideRight
                        Layout.maximumWidth: statusButton.availableWidth - (samples.visible ? samples.implicitWidth + 6 : 0)
                    }
                    Row {
                        id: samples
                        spacing: 3
                        // Only where the count fits beside them.
                        visible: !screen.differences.running
                                 && statusText.implicitWidth + samples.implicitWidth + 6 <= statusButton.availableWidth
                        Repeater {
                            model: screen.differences.counts.length  // samples made once, as the chips
                            delegate: KindSample {
                                required property int index
                                readonly property var entry: screen.differences.counts[index]
                                visible: entry.count > 0
                                kind: entry.kind
                                color: screen.differences.kindColor(entry.kind)
                                opacity: entry.shown ? 1 : 0.35
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                onClicked: legend.open()
                Tip { text: Strings.s.legendTooltip }
            }
        }
        Popup {
            id: legend
            objectName: "differencesLegend"
            parent: statusButton
            y: -height - 12
            width: Math.min(380, page.width - 32)
            padding: 12
            contentItem: ColumnLayout {
                spacing: 8
                Label {
                    text: Strings.s.legendTitle
                    font.bold: true
                    font.pixelSize: 13
                }
                KindFilter {
                    differences: screen.differences
                    Layout.fillWidth: true
                }
            }
        }
        // While the differences are shown, the arrows walk the changes and the page summary moves
        // to the bar's end; page steps stay on Page Up and Page Down.
        readonly property bool walking: screen.differences.shown && screen.differences.positionText !== ""
        // Where both documents stand; a press opens the page field.
        ItemDelegate {
            id: pageAside
            objectName: "pageSummaryAside"
            readonly property string summary: Strings.fill(Strings.s.pageSummary, { first: screen.firstPage,
                                                                                   second: screen.secondPage,
                                                                                   total: screen.commonPageCount })
            // Each heading tells its pane's page too: shown only where it fits whole.
            visible: pageBar.walking && implicitWidth <= Math.max(0, pageRow.lastSpacerWidth - 24)
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            enabled: screen.firstPageCount > 0
            hoverEnabled: true
            padding: 4
            leftPadding: 8
            rightPadding: 8
            background: Rectangle {
                radius: 6
                color: App.colors.onSurface
                opacity: pageAside.pressed ? 0.10 : pageAside.hovered ? 0.05 : 0
            }
            contentItem: Label {
                text: pageAside.summary
                color: page.darkGrey
                font.pixelSize: 13
            }
            onClicked: pageJump.open()
            Tip { text: Strings.s.jumpDialogTitle }
        }
        Popup {
            id: pageJump
            objectName: "pageJump"
            parent: pageAside
            x: pageAside.width - width
            y: -height - 12
            padding: 12
            onOpened: {
                pageField.text = ""
                pageField.forceActiveFocus()
            }
            contentItem: RowLayout {
                spacing: 8
                TextField {
                    id: pageField
                    objectName: "pageField"
                    property bool refused: false
                    placeholderText: Strings.fill(Strings.s.pageNumberLabel, { total: screen.firstPageCount })
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    implicitWidth: 220
                    Material.accent: refused ? StatusColors.error : App.colors.primary
                    onTextEdited: refused = false
                    onAccepted: jumpButton.clicked()
                }
                Button {
                    id: jumpButton
                    objectName: "jumpButton"
                    text: Strings.s.jump
                    font.capitalization: Font.MixedCase
                    highlighted: true
                    onClicked: {
                        if (screen.jumpToPage(pageField.text))
                            pageJump.close()
                        else
                            pageField.refused = true
                    }
                }
            }
        }
        RowLayout {
            id: pageRow
            readonly property real firstSpacerWidth: firstSpacer.width
            readonly property real lastSpacerWidth: lastSpacer.width
            anchors.fill: parent
            anchors.margins: 16
            spacing: 0
            Item { id: firstSpacer; Layout.fillWidth: true }
            PageButton {
                objectName: "previousPageButton"
                text: Icons.chevronLeft
                tip: pageBar.walking ? Strings.s.previousChange : Strings.s.previousPage
                enabled: pageBar.walking ? screen.differences.shownCount > 0 : screen.canGoPrevious
                onClicked: pageBar.walking ? screen.differences.previous() : screen.previousPage()
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                implicitWidth: summary.implicitWidth + 48
                implicitHeight: summary.implicitHeight + 24
                radius: 20
                color: App.colors.primaryContainer
                Label {
                    id: summary
                    objectName: "pageSummary"
                    anchors.centerIn: parent
                    text: pageBar.walking ? screen.differences.positionText
                                          : Strings.fill(Strings.s.pageSummary, { first: screen.firstPage,
                                                                                  second: screen.secondPage,
                                                                                  total: screen.commonPageCount })
                    font.bold: true
                    color: App.colors.onPrimaryContainer
                }
            }
            Item { Layout.fillWidth: true }
            PageButton {
                objectName: "nextPageButton"
                text: Icons.chevronRight
                tip: pageBar.walking ? Strings.s.nextChange : Strings.s.nextPage
                enabled: pageBar.walking ? screen.differences.shownCount > 0 : screen.canGoNext
                onClicked: pageBar.walking ? screen.differences.next() : screen.nextPage()
            }
            Item { id: lastSpacer; Layout.fillWidth: true }
        }
    }

    Shortcut {
        enabled: page.visible
        sequence: StandardKey.MoveToPreviousPage
        onActivated: screen.previousPage()
    }
    Shortcut {
        enabled: page.visible
        sequence: StandardKey.MoveToNextPage
        onActivated: screen.nextPage()
    }
    Shortcut {
        enabled: page.visible
        sequences: [StandardKey.ZoomIn, "Ctrl+="]
        onActivated: screen.zoomIn()
    }
    Shortcut {
        enabled: page.visible
        sequence: StandardKey.ZoomOut
        onActivated: screen.zoomOut()
    }
    Shortcut {
        enabled: page.visible
        sequence: "Ctrl+0"
        onActivated: screen.fitToScreen()
    }
    Shortcut {
        enabled: page.visible
        sequence: StandardKey.Save
        onActivated: screen.saveAnnotatedDocuments()
    }
    Shortcut {
        enabled: page.visible
        sequence: StandardKey.Find
        onActivated: findBar.activate()
    }
    Shortcut {
        enabled: page.visible
        sequences: [StandardKey.FindNext]
        onActivated: finder.open ? finder.next() : findBar.activate()
    }
    Shortcut {
        enabled: page.visible
        sequences: [StandardKey.FindPrevious]
        onActivated: finder.open ? finder.previous() : findBar.activate()
    }
    Shortcut {
        enabled: page.visible
        sequences: ["Alt+Down", "F8"]
        onActivated: screen.differences.next()
    }
    Shortcut {
        enabled: page.visible
        sequences: ["Alt+Up", "Shift+F8"]
        onActivated: screen.differences.previous()
    }

    // The annotation features: each request carries its dialog's state.
    function showDialog(component, state) {
        const dialog = component.createObject(page, {state: state})
        // A dialog may finish closing after its answer has taken the page away: then the page
        // takes the dialog and its state with it.
        dialog.closed.connect(() => {
            if (!screen)
                return
            screen.dismissDialog(state)
            dialog.destroy()
        })
        dialog.open()
    }
    Component { id: saveDialog; SaveAnnotationDialog {} }
    Component { id: editDialog; EditAnnotationDialog {} }
    Component { id: clearDialog; ClearAnnotationsDialog {} }
    Component { id: colorDialog; AnnotationColorDialog {} }
    Component { id: commentDialog; CommentDialog {} }
    Component { id: questionDialog; QuestionDialog {} }
    PaneContextMenu {
        id: paneMenu
        property var controller
        property int menuPage
        property string name
        onAddCommentChosen: screen.chooseAddComment(controller, menuPage, name)
    }
    Connections {
        target: screen
        function onSaveAnnotationDialogRequested(state) { page.showDialog(saveDialog, state) }
        function onEditAnnotationDialogRequested(state) { page.showDialog(editDialog, state) }
        function onClearAnnotationsDialogRequested(state) { page.showDialog(clearDialog, state) }
        function onAnnotationColorDialogRequested(state) { page.showDialog(colorDialog, state) }
        function onCommentDialogRequested(state) { page.showDialog(commentDialog, state) }
        function onQuestionDialogRequested(state) { page.showDialog(questionDialog, state) }
        function onOpenPaneContextMenu(controller, pageNumber, name, windowPosition) {
            paneMenu.controller = controller
            paneMenu.menuPage = pageNumber
            paneMenu.name = name
            const at = page.mapFromItem(null, windowPosition.x, windowPosition.y)
            paneMenu.popup(page, at.x, at.y)
        }
    }
}
