import QtQuick
import Verta.Controls
import Verta.Screens.Profile

// One text field of the profile form, bound to `form.fields[key]`: what the member types goes
// back to the form state; the error under it comes from `form.fieldErrors[key]`.
VTextField {
    id: field

    required property ProfileEditScreenState form
    required property string key

    objectName: "profileField_" + key
    text: field.form.fields[field.key] !== undefined ? String(field.form.fields[field.key]) : ""
    errorText: field.form.fieldErrors[field.key] !== undefined ? String(field.form.fieldErrors[field.key]) : ""
    input.onTextEdited: field.form.setField(field.key, field.input.text)
}
