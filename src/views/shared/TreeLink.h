#pragma once

#include <QString>

// What the file list asks of the folder tree while it drags files out: the list marks its own
// drags by setting the drop path to "$", the tree takes only those drops and leaves the folder
// dropped on there, and the list takes it back when the drag ends. The tree registers itself
// when it is created; until then the list drags without it. UI thread only.
class TreeLink {
public:
    virtual ~TreeLink() = default;

    virtual void setDropPath(const QString &path) = 0;
    // The folder dropped on ("$" when the drag ended elsewhere), leaving the drop path empty.
    virtual QString takeDropPath() = 0;

    static void setInstance(TreeLink *tree);
    static TreeLink *instance();
};
