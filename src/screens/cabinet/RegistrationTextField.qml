import QtQuick
import Verta.Controls
import Verta.Screens.Cabinet

// One text field of the registration form, bound to its key in the form's state: what is typed
// goes to the state; the check's text shows under the box after a send.
VTextField {
    id: field

    required property EventRegistrationScreenState form
    required property string key

    objectName: "registrationField_" + field.key
    enabled: !field.form.busy
    errorText: field.form.errors[field.key] !== undefined ? String(field.form.errors[field.key]) : ""
    onTextChanged: field.form.setField(field.key, field.text)
}
