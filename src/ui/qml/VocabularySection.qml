import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Parlune

// Settings → Vocabulary: names and terms as they are spelled, which every
// run is given first; counted as typed against the model's limit.
SettingsSection {
    id: section
    property VocabularyModel vocabulary

    objectName: "vocabularySection"
    visible: vocabulary !== null
    //: the settings section of the names and terms given to every transcription
    title: qsTr("Vocabulary")

    TextArea {
        id: field
        objectName: "vocabularyField"
        Layout.fillWidth: true
        Layout.leftMargin: Theme.padding
        Layout.rightMargin: Theme.padding
        Layout.topMargin: 8
        text: section.vocabulary ? section.vocabulary.text : ""
        //: placeholder of the vocabulary field
        placeholderText: qsTr("Names and terms, spelled as they should be: Schäfer, Oberhausen, …")
        wrapMode: TextEdit.Wrap
        font.pixelSize: Theme.bodySize
        Accessible.name: section.title
        onTextChanged: {
            if (section.vocabulary && text !== section.vocabulary.text)
                section.vocabulary.text = text
        }
    }
    Label {
        objectName: "vocabularyCount"
        Layout.fillWidth: true
        Layout.leftMargin: Theme.padding
        Layout.rightMargin: Theme.padding
        Layout.bottomMargin: 8
        text: section.vocabulary ? section.vocabulary.countText : ""
        font.pixelSize: Theme.footnoteSize
        color: section.vocabulary && section.vocabulary.overLimit ? Theme.red : Theme.secondary
        wrapMode: Text.Wrap
    }
}
