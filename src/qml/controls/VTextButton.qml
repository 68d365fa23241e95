import Verta

// The kit's text button.
VButton {
    variant: "text"
}
