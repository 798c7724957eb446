import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Parlune

// The settings sheet over the main screen: the library of kept
// transcriptions (whether it keeps them, its size, deleting them all), the
// speech model, a review link, the social and web links, the two feedback mails and the
// application's version. A dialog, so that a screen reader names it by its title.
T.Dialog {
    id: sheet
    property ModelLibrary models
    property TranscriptionLibrary library
    property Preference preference
    property VocabularyModel vocabulary
    property RecorderModel recorder
    signal modelFileRequested()
    signal recordingsFolderRequested()
    // Opened by Return or Space: the first control takes the keys with its focus ring.
    property bool openedByKeyboard: false
    readonly property bool compact: parent ? parent.width < 600 : false

    objectName: "settingsSheet"
    //: the settings sheet's name, as a screen reader says it
    title: qsTr("Settings")
    modal: true
    focus: true
    padding: 0
    width: parent ? (compact ? parent.width : Math.min(parent.width - 80, 620)) : 400
    height: parent ? (compact ? parent.height - 12 : Math.min(parent.height - 60, 760)) : 600
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (compact ? 12 : (parent.height - height) / 2) : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: {
        if (!openedByKeyboard)
            return
        const first = contentItem.nextItemInFocusChain(true)
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    }

    // Opens a page in the desktop's browser, or a mail in its mail client.
    function openExternally(url) {
        if (url && url.toString().length > 0)
            Qt.openUrlExternally(url)
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
    background: Rectangle {
        color: Theme.background
        radius: 12
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 0

        Item {
            Layout.fillWidth: true
            implicitHeight: Theme.navigationBarHeight
            Button {
                id: closeButton
                Accessible.onPressAction: if (closeButton.enabled) closeButton.clicked()
                objectName: "closeSettingsButton"
                anchors.left: parent.left
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Close")
                flat: true
                hoverEnabled: true
                Accessible.name: text
                onClicked: sheet.close()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Row {
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "xmark"
                        size: 18
                        color: Theme.accent
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: closeButton.text
                        font.pixelSize: Theme.bodySize
                        color: Theme.accent
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: closeButton.down ? Theme.quaternary : closeButton.hovered ? Theme.shade(0.05) : "transparent"
                    FocusRing {
                        anchors.fill: parent
                        shown: closeButton.visualFocus
                    }
                }
            }
            Label {
                anchors.centerIn: parent
                text: qsTr("Settings")
                font.pixelSize: Theme.headlineSize
                font.bold: true
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: form.implicitHeight + 2 * Theme.padding
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: form
                x: Theme.padding
                y: Theme.padding
                width: parent.width - 2 * Theme.padding
                spacing: 28

                SettingsSection {
                    objectName: "librarySection"
                    Layout.fillWidth: true
                    visible: sheet.library !== null && sheet.preference !== null
                    //: the settings section of the kept transcriptions
                    title: qsTr("Transcriptions")
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: Math.max(44, keepRow.implicitHeight + 16)
                        RowLayout {
                            id: keepRow
                            anchors.fill: parent
                            anchors.leftMargin: Theme.padding
                            anchors.rightMargin: Theme.padding
                            spacing: 12
                            Label {
                                Layout.fillWidth: true
                                //: settings switch: keep the list and its transcriptions in the library
                                text: qsTr("Keep transcriptions after quitting")
                                font.pixelSize: Theme.bodySize
                                wrapMode: Text.Wrap
                            }
                            Switch {
                                id: keepSwitch
                                objectName: "keepTranscriptionsSwitch"
                                checked: sheet.preference ? sheet.preference.keepTranscriptions : true
                                Accessible.name: qsTr("Keep transcriptions after quitting")
                                onToggled: sheet.preference.keepTranscriptions = checked
                                Keys.onReturnPressed: toggle()
                                Keys.onEnterPressed: toggle()
                            }
                        }
                    }
                    SettingsRow {
                        objectName: "deleteAllRow"
                        //: settings row: the library's size on disk, "12.4 MB"
                        text: qsTr("Library on disk: %1").arg(sheet.library ? AppInfo.sizeText(sheet.library.sizeOnDisk) : "")
                        //: settings button: removes every kept transcription (asks first)
                        buttonText: qsTr("Delete All Transcriptions…")
                        separator: false
                        onActivated: deleteAllDialog.open()
                    }
                }

                VocabularySection {
                    Layout.fillWidth: true
                    vocabulary: sheet.vocabulary
                }

                RecordingsSection {
                    Layout.fillWidth: true
                    recorder: sheet.recorder
                    onFolderRequested: sheet.recordingsFolderRequested()
                }

                SettingsSection {
                    objectName: "modelChooser"
                    Layout.fillWidth: true
                    visible: sheet.models !== null
                    //: the settings section that picks the speech model
                    title: qsTr("Speech Model")
                    Repeater {
                        model: sheet.models
                        delegate: ModelChooserRow {
                            // A delegate reaching its sheet: qmllint of Qt 6.4 cannot tell.
                            library: sheet.models // qmllint disable
                        }
                    }
                    Label {
                        objectName: "modelFileInUse"
                        Layout.fillWidth: true
                        Layout.leftMargin: Theme.padding
                        Layout.rightMargin: Theme.padding
                        visible: text.length > 0
                        //: settings, under the model list: the file the engine runs on; %1 is its full path
                        text: sheet.models && sheet.models.fileInUse.length > 0
                              ? qsTr("In use: %1").arg(sheet.models.fileInUse) : ""
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondary
                        wrapMode: Text.WrapAnywhere
                    }
                    Label {
                        objectName: "voiceActivityOffNote"
                        Layout.fillWidth: true
                        Layout.leftMargin: Theme.padding
                        Layout.rightMargin: Theme.padding
                        visible: sheet.models !== null && sheet.models.voiceActivityMissing
                        //: settings: the engine transcribes whole recordings, silences too; %1 is the missing file's name
                        text: qsTr("Voice-activity detection is off: its model %1 is not installed.")
                              .arg(sheet.models ? sheet.models.voiceActivityFile : "")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "modelErrorText"
                        Layout.fillWidth: true
                        Layout.leftMargin: Theme.padding
                        Layout.rightMargin: Theme.padding
                        visible: sheet.models !== null && sheet.models.errorText.length > 0
                        text: sheet.models ? sheet.models.errorText : ""
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.footnoteSize
                        color: Theme.red
                        wrapMode: Text.Wrap
                    }
                    SettingsRow {
                        //: settings row: use a whisper.cpp model file that is not in the list
                        text: qsTr("A model file of your own")
                        buttonText: qsTr("Choose model file…")
                        separator: false
                        onActivated: sheet.modelFileRequested()
                    }
                }

                SettingsSection {
                    objectName: "processorSection"
                    Layout.fillWidth: true
                    visible: sheet.models !== null
                    //: the settings section that picks where the speech engine computes
                    title: qsTr("Processor")
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: Math.max(44, processorRow.implicitHeight + 16)
                        RowLayout {
                            id: processorRow
                            anchors.fill: parent
                            anchors.leftMargin: Theme.padding
                            anchors.rightMargin: Theme.padding
                            spacing: 12
                            Label {
                                Layout.fillWidth: true
                                //: settings row: where the speech engine computes (Automatic, CPU or a GPU)
                                text: qsTr("Run the speech engine on")
                                font.pixelSize: Theme.bodySize
                                wrapMode: Text.Wrap
                            }
                            ComboBox {
                                objectName: "processorChoice"
                                model: sheet.models ? sheet.models.processorTexts : []
                                currentIndex: sheet.models ? sheet.models.processorIndex : 0
                                Accessible.name: qsTr("Run the speech engine on")
                                onActivated: index => sheet.models.chooseProcessor(sheet.models.processorChoices[index])
                            }
                        }
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    title: qsTr("Enjoy %1?").arg(AppInfo.appName)
                    SettingsRow {
                        //: settings row beside the review link (English: "Write me a review on the website")
                        text: qsTr("Write me a review on the App Store")
                        buttonText: qsTr("Leave a Review...")
                        onActivated: sheet.openExternally(AppInfo.reviewUrl)
                    }
                    SettingsRow {
                        text: qsTr("Follow %1").arg(AppInfo.appName)
                        buttonText: AppInfo.productSocialHandle
                        onActivated: sheet.openExternally(AppInfo.productSocialUrl)
                    }
                    SettingsRow {
                        text: qsTr("Follow the maker")
                        buttonText: AppInfo.makerSocialHandle
                        onActivated: sheet.openExternally(AppInfo.makerSocialUrl)
                    }
                    SettingsRow {
                        text: qsTr("Visit the website")
                        buttonText: AppInfo.websiteDomain
                        separator: false
                        onActivated: sheet.openExternally(AppInfo.websiteUrl)
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    title: qsTr("Feedback & Issues")
                    SettingsRow {
                        text: qsTr("Something isn't working as expected.")
                        buttonText: qsTr("Report a bug")
                        // The subject goes to the maker as it stands.
                        onActivated: sheet.openExternally(AppInfo.feedbackMailUrl("Bug Report"))
                    }
                    SettingsRow {
                        text: qsTr("Have an idea for a new feature or request one you think is missing.")
                        buttonText: qsTr("Feature request")
                        separator: false
                        onActivated: sheet.openExternally(AppInfo.feedbackMailUrl("Feature Request"))
                    }
                }

                SettingsSection {
                    Layout.fillWidth: true
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: 52
                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: Theme.padding
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                source: AppInfo.logo
                                width: 30
                                height: 30
                                sourceSize.width: 60
                                sourceSize.height: 60
                                smooth: true
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: AppInfo.appName
                                font.pixelSize: Theme.bodySize
                            }
                        }
                        Label {
                            objectName: "versionText"
                            anchors.right: parent.right
                            anchors.rightMargin: Theme.padding
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppInfo.versionText
                            font.pixelSize: Theme.captionSize
                            color: Theme.secondary
                        }
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: deleteAllDialog
        objectName: "deleteAllDialog"
        parent: T.Overlay.overlay
        //: the question before every transcription is deleted
        message: qsTr("Delete every transcription in the list? The recordings stay where they are. This cannot be undone.")
        //: the button that deletes every transcription
        confirmText: qsTr("Delete All")
        onConfirmed: sheet.library.deleteAll()
    }
}
