// The kit's text button.
VButton {
    variant: "text"
}
