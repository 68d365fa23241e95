// The kit's outlined button.
VButton {
    variant: "outlined"
}
