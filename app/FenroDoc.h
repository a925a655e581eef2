#pragma once
// CFenroDoc: the program's document. It holds no data — there is nothing to create, load or
// store — and exists for the one thing the document structure gives the program: its document
// string (string 128), whose first field is the main window's title.
//
// The document string has seven fields separated by line breaks: window title, document name,
// name of a new document, file filter name, file extension, file type id, file type name.

#include <QString>
#include <QStringList>

class CResourceModule;

class CFenroDoc {
public:
    enum class DocStringField {
        WindowTitle = 0,
        DocumentName,
        NewFileName,
        FilterName,
        FilterExtension,
        FileTypeId,
        FileTypeName,
    };
    static constexpr int kDocStringFieldCount = 7;

    // Reads the document string from the active module; a module without one gives empty fields.
    explicit CFenroDoc(const CResourceModule& resources);

    // Creating a new document: only the default initialisation, which always succeeds.
    bool OnNewDocument() { return true; }

    QString GetDocString(DocStringField field) const;

private:
    QStringList fields_;
};
