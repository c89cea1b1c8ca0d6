/*
 * Keeps one table of editor openers, keyed by class name and built on first use. Registering an
 * empty opener removes the entry, and opening runs a copy of the stored opener, returning false
 * for an unknown name.
 */
#include "PickerEditors.h"

#include <QHash>

namespace {
QHash<QString, PickerEditorOpener> &openers()
{
    static QHash<QString, PickerEditorOpener> map;
    return map;
}
} // namespace

void RegisterPickerEditor(const QString &editorClass, PickerEditorOpener opener)
{
    if (opener)
        openers().insert(editorClass, std::move(opener));
    else
        openers().remove(editorClass);
}

bool HasPickerEditor(const QString &editorClass)
{
    return openers().contains(editorClass);
}

bool OpenPickerEditor(const QString &editorClass, const PickerEditorArgs &args)
{
    const auto it = openers().constFind(editorClass);
    if (it == openers().constEnd())
        return false;
    const PickerEditorOpener opener = it.value();   // a copy: the opener may register anew
    opener(args);
    return true;
}
